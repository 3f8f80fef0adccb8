#pragma once
// The option library's four ways to move values between text and the bound variables:
// key/value assignment (the command line and the configuration file use it), the
// configuration file written back, and the console prompt.
//
// Errors whose code is in the caller's mask are fatal: the operation stops and throws the
// cfg::exception. Other errors print their message and a line feed on the standard
// output and the operation goes on.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cfg/binding.h"
#include "cfg/exception.h"

namespace cfg {

// A key/value pair; either part may be absent.
struct pair {
    std::optional<std::string> key;
    std::optional<std::string> value;
    std::size_t line = 0;  // of the configuration file (from 1); 0: the command line
};

// Assigns the pairs in order and returns the number of errors reported. A value is
// decoded into the option's variable; a key without value gives a bool option true and
// any other option its default. Throws the first fatal error (the pairs before it stay
// assigned). Without `overwrite` in the mask an option already assigned is not changed.
// The error of a pair of the configuration file `file` ends with its place:
//   Unrecognized config "foo". (file "run.cfg", line 3)
// Messages quote the keys and values they were given cut as every input text is shown.
int assign(const std::vector<pair>& pairs, unsigned mask, const std::string& file = "");

// The pairs of a command line: an argument that begins with '-' is a key, and the next
// argument is its value unless that begins with '-' too. argv[0] is the program.
std::vector<pair> command_line_pairs(int argc, const char* const argv[]);

// Assigns the command line (the last occurrence of a key wins). A failure of another
// kind than the library's own prints its text on the error stream and gives -1.
int parse_args(int argc, const char* const argv[]);

// The entries of a configuration text: "key=value", "key = value" or "key value" per
// line, comments from '#' or ';', carriage returns and a leading UTF-8 byte-order mark
// dropped; each with its line.
std::vector<pair> config_pairs(const std::string& text);

// Reads the configuration file; its entries fill only options not yet assigned. Gives
// -1 after printing "Can not open config file ..." (without a line feed) when the file
// cannot be opened, else the result of assign.
int load_file(const std::string& path);

struct encoded {
    std::string key, value, help;
};

// Every bound option's key and value text in binding order, with its help text when the
// mask holds `with_help`.
std::vector<encoded> encode_all(unsigned mask);

// The configuration file's text: per option its help lines as '#' comments, then
// "key=value"; entries separated by an empty line.
std::string config_text(const std::vector<encoded>& entries);

// Writes every option to the file, whole or not at all (kels::OutputFile). A file that
// cannot be made is reported (with the system's reason) and the run goes on; a write
// that fails throws kels::Error naming the file and the reason, and the earlier file
// stays as it was. Gives 0.
int save_file(const std::string& path);

// Asks for the bound variable on the console: prints its prompt text and reads one line
// of the standard input. An empty answer gives the option its default (an option without
// default must be answered). With `ask_again` in the mask every error asks again.
// Gives 0 when the variable was assigned and -1, with a message, when the library cannot
// prompt for it or the standard input has ended.
int prompt(const void* variable, unsigned mask = mask_prompt);

}  // namespace cfg
