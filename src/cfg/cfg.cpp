/*
 * Moves option values between text and the bound variables. Command-line arguments and
 * configuration text are first cut into key/value pairs; assign then looks up each key, decodes
 * its value and marks the variable as assigned. These marks decide which source wins: a call whose
 * mask lacks overwrite cannot change a marked option, so the command line has to be parsed before
 * the configuration file is loaded if it is to prevail. Writing goes the other way, from
 * encode_all through config_text to the output file. prompt decodes a console answer directly and
 * sets the same mark.
 */
#include "cfg/cfg.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>

#include "base/ByteOrderMark.h"
#include "base/ShownText.h"
#include "io/InputPlace.h"

#include "base/Error.h"
#include "base/OutputFile.h"

namespace cfg {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void print_error(const exception& e) { std::cout << e.what() << '\n'; }

// A configuration file that cannot be made is reported in the library's words.
[[noreturn]] void raise_config_failure(const kels::OutputFailure& failure) {
    if (!failure.made)
        throw kels::Error("Cannot open/create file \"" + failure.path + "\" to write configuration. " +
                          failure.reason() + ".");
    kels::OutputFile::RaiseError(failure);
}

decoder decoder_of(const binding& b) {
    const auto it = decoders.find(b.var_type);
    return it == decoders.end() ? nullptr : it->second;
}

void assign_one(const pair& p, unsigned mask) {
    const std::string& key = *p.key;
    binding* b = find(key);
    if (b == nullptr) throw exception(err_unrecognized, "Unrecognized config \"%s\".", {kels::shown_text(key)});
    // The mark belongs to the variable's address, not to the key text, so an option given by its
    // switch also blocks a later entry with its long key. The test comes before decoding: a
    // blocked entry is not checked for a valid value.
    if (assigned.count(b->variable) && !(mask & overwrite))
        throw exception(err_assigned, "Config \"%s\" has been assigned.", {b->key});
    const std::string_view tname = type_name(b->var_type);
    if (p.value) {
        const decoder decode = decoder_of(*b);
        if (decode == nullptr)
            throw exception(err_no_codec, "Type [%s] decoder not supplied, cannot decode config \"%s\" (var: %s).",
                            {tname, b->key, b->name});
        if (!decode(b->variable, *p.value))
            throw exception(err_codec_failed, "Fail to decode \"%s\" to type [%s] config \"%s\" (var: %s).",
                            {kels::shown_text(*p.value), tname, b->key, b->name});
    } else if (!b->has_default) {
        // Only an option with a default can be given as a bare key. This holds for a bool too,
        // although it then becomes true rather than its default.
        throw exception(err_value_required, "Must manually supply config \"%s\" a [%s] value (var: %s).",
                        {b->key, tname, b->name});
    } else if (b->var_type == type::boolean) {
        *static_cast<bool*>(b->variable) = true;
    } else {
        write_value(b->variable, b->var_type, b->initial);
    }
    // Reached only on success: a value that failed to decode leaves the option unmarked, and a
    // later pair or source can still fill it.
    assigned.insert(b->variable);
}

struct config_line {
    std::string text;
    std::size_t line;  // in the file, counted by line feeds from 1
};

// The lines of a configuration text: a line ends at a line feed, a zero byte or a byte
// of value 255; carriage returns and a byte-order mark before the first line are dropped.
std::vector<config_line> config_lines(std::string_view text) {
    text.remove_prefix(kels::byte_order_mark_length(text));
    std::vector<config_line> lines{{"", 1}};
    std::size_t line = 1;
    for (const char c : text) {
        if (c == '\n') ++line;
        if (c == '\n' || c == '\0' || c == '\xFF')
            lines.push_back({"", line});
        else if (c != '\r')
            lines.back().text += c;
    }
    return lines;
}

}  // namespace

int assign(const std::vector<pair>& pairs, unsigned mask, const std::string& file) {
    int reported = 0;
    for (const pair& p : pairs) {
        if (!p.key) continue;  // a value without a key has no effect
        try {
            // Two levels, because an exception thrown from a handler is not caught by the handlers
            // beside it: the inner one adds file and line, the outer one then decides whether the
            // error stops the call or is printed and counted.
            try {
                assign_one(p, mask);
            } catch (const exception& e) {
                if (p.line > 0) throw e.at(file, p.line);
                throw;
            }
        } catch (const exception& e) {
            if (is_fatal(e.code(), mask)) throw;
            print_error(e);
            ++reported;
        }
    }
    return reported;
}

std::vector<pair> command_line_pairs(int argc, const char* const argv[]) {
    std::vector<pair> pairs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg[0] != '-') {
            pairs.push_back({std::nullopt, arg});
            continue;
        }
        pair p{arg.substr(1), std::nullopt};
        // Advancing i consumes the value. A value beginning with '-' cannot be given this way:
        // "-slq -1" yields two keys without values, slq and 1. An empty argument does count as a
        // value.
        if (i + 1 < argc && argv[i + 1][0] != '-') p.value = argv[++i];
        pairs.push_back(std::move(p));
    }
    return pairs;
}

int parse_args(int argc, const char* const argv[]) {
    try {
        return assign(command_line_pairs(argc, argv), mask_command_line);
    } catch (const exception&) {
        throw;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return -1;
    }
}

std::vector<pair> config_pairs(const std::string& text) {
    std::vector<pair> pairs;
    for (auto& [line, number] : config_lines(text)) {
        if (const auto cut = line.find_first_of("#;"); cut != std::string::npos) {
            line.erase(cut);
            while (!line.empty() && is_blank(line.back())) line.pop_back();
            if (line.size() <= 1) continue;
        }
        std::size_t start = 0;
        while (start < line.size() && is_blank(line[start])) ++start;
        const std::size_t sep = line.find_first_of("= \t", start);
        if (sep == std::string::npos) continue;
        // The key, then blanks, an optional '=' and blanks again: "key=value", "key value"
        // and "key = value" are one entry.
        std::size_t from = sep;
        while (from < line.size() && is_blank(line[from])) ++from;
        if (from < line.size() && line[from] == '=') ++from;
        while (from < line.size() && is_blank(line[from])) ++from;
        // For "  _walk_speed = 2" start is 2, sep is 13 and from ends at 16, which leaves the key
        // "_walk_speed" and the value "2".
        std::string key = line.substr(start, sep - start);
        std::string value = line.substr(from);
        // "=5" has no key and "key=" no value; both are skipped without a message, and the option
        // stays unassigned.
        if (key.empty() || value.empty()) continue;
        pairs.push_back({std::move(key), std::move(value), number});
    }
    return pairs;
}

int load_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cout << "Can not open config file \"" << path << "\"." << std::flush;
        return -1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return assign(config_pairs(text), mask_config_file, path);
}

std::vector<encoded> encode_all(unsigned mask) {
    std::vector<encoded> out;
    for (const binding& b : bindings) {
        try {
            const auto it = encoders.find(b.var_type);
            if (it == encoders.end())
                throw exception(err_no_codec, "Encoder for type [%s] is not supported, cannot encode switch \"%s\".",
                                {type_name(b.var_type), b.key});
            encoded e{b.key, {}, {}};
            if (!it->second(b.variable, e.value))
                throw exception(err_codec_failed, "Fail to encode value of type [%s] switch \"%s\".",
                                {type_name(b.var_type), b.key});
            if (mask & with_help) e.help = b.help;
            out.push_back(std::move(e));
        } catch (const exception& e) {
            print_error(e);
            // The message is already printed when a fatal error is thrown on, unlike in assign.
            // After any other error the option is simply absent from the result.
            if (is_fatal(e.code(), mask)) throw;
        }
    }
    return out;
}

std::string config_text(const std::vector<encoded>& entries) {
    std::string text;
    for (const encoded& e : entries) {
        if (!text.empty()) text += "\n\n";
        std::istringstream help(e.help);
        std::string line;
        bool any = false;
        while (std::getline(help, line)) {
            text += '#' + line + '\n';
            any = true;
        }
        if (!any) text += "#\n";
        text += e.key + '=' + e.value;
    }
    return text;
}

int save_file(const std::string& path) {
    // Written whole or not at all: a failed write leaves the earlier file as it was.
    std::optional<kels::OutputFile> file;
    // The handler covers only the making of the file, which is reported and forgiven. A failure
    // while writing or committing happens outside it and reaches the caller.
    try {
        file.emplace(path, "configuration file", raise_config_failure);
    } catch (const kels::Error& e) {
        std::cout << e.what() << '\n';
        return 0;
    }
    file->stream() << config_text(encode_all(mask_config_writer));
    file->commit();
    return 0;
}

int prompt(const void* variable, unsigned mask) {
    if (variable == nullptr) {
        print_error(exception("Cannot prompt for null variable."));
        return -1;
    }
    const auto found = by_var.find(variable);
    if (found == by_var.end()) {
        print_error(exception("The variable to prompt for is not binded with a config."));
        return -1;
    }
    binding& b = *found->second;
    const std::string_view tname = type_name(b.var_type);
    if (b.prompt.empty() && (mask & err_no_prompt)) {
        print_error(exception(err_no_prompt, "No prompt message available for config \"%s\"(var: [%s]%s.",
                              {b.key, tname, b.name}));
        return -1;
    }
    const decoder decode = decoder_of(b);
    if (decode == nullptr) {
        print_error(exception(err_no_codec, "Cannot decode config \"%s\", decoder is missing (var: [%s]%s).",
                              {b.key, tname, b.name}));
        return -1;
    }
    const std::string question = b.prompt.empty() ? "Set " + b.key + "=" : b.prompt;
    // The loop ends on a successful assignment, at the end of the input, or on an error the mask
    // makes fatal while ask_again is not set. A failed decode has not touched the variable, so the
    // next round starts from the same value.
    for (;;) {
        std::cout << question << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) {
            // Asking again could never be answered.
            std::cout << '\n';
            print_error(exception("The input has ended before config \"%s\" was supplied (var: [%s]%s).",
                                  {b.key, tname, b.name}));
            return -1;
        }
        // getline removes only the line feed. Without this step an empty answer ending in a
        // carriage return would not count as empty and would not select the default.
        if (!answer.empty() && answer.back() == '\r') answer.pop_back();
        try {
            if (!answer.empty()) {
                if (!decode(b.variable, answer))
                    throw exception(err_codec_failed, "Cannot decode \"%s\" to config \"%s\"(var: [%s]%s).",
                                    {kels::shown_text(answer), b.key, tname, b.name});
            } else if (b.has_default) {
                write_value(b.variable, b.var_type, b.initial);
            } else {
                throw exception(err_value_required, "Must manually supply config \"%s\" a value(var: [%s]%s).",
                                {b.key, tname, b.name});
            }
            // Earlier marks are not looked at: an answer replaces a value already assigned. The
            // mark then keeps a configuration file loaded later from changing it.
            assigned.insert(b.variable);
            return 0;
        } catch (const exception& e) {
            print_error(e);
            if (!(mask & ask_again) && is_fatal(e.code(), mask)) return -1;
        }
    }
}

}  // namespace cfg
