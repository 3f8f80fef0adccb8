/*
 * Composes the text that says what a run asked for and attaches it to an engine factory's error.
 * model_request joins facts from the data set with options from the run settings. model_error puts
 * that text beside the population's file in the place record, from which at_place makes the error.
 */
#include "data/RunRequest.h"

#include "data/data.h"
#include "io/InputPlace.h"

namespace {

std::string yes_no(bool on) { return on ? "yes" : "no"; }

// Only 1 takes the singular, so zero reads "0 environments".
std::string count_text(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string algorithm_text(int algorithm) {
    const std::string text = "-at " + std::to_string(algorithm);
    if (algorithm == 0) return text + " (Kelm)";
    if (algorithm == 1) return text + " (Kels)";
    return text;
}

std::string source_format_text(int src_form) {
    return "-sf " + std::to_string(src_form) + " (0 native, 1 QTL Cartographer, 2 MapMaker/QTL)";
}

std::string population_text(const std::string& word) { return "population \"" + shown_text(word) + "\""; }

std::string model_request(const data& d, const RunSettings& settings) {
    const InputFlags& flags = d.Input_flags();
    std::string text = population_text(d.Pop_name()) + ", " +
                       count_text(d.Founder_num(), "founder line", "founder lines") + ", " +
                       count_text(d.Env_num(), "environment", "environments");
    // Trait groups and the heterosis request are named only when present; the options after them
    // are stated either way.
    if (d.Is_multi_trait()) text += ", trait groups";
    if (d.Has_HetQTL()) text += ", _HeterosisQTL yes";
    // scan_3d shows only under map_triplet; without that the text says "no" whatever scan_3d
    // holds.
    text += ", " + algorithm_text(settings.algorithm) + ", -me " + yes_no(settings.map_epistasis) + ", -mh " +
            yes_no(settings.high_order_epistasis) + ", -2d " + yes_no(settings.scan_2d) + ", triplets " +
            (!flags.map_triplet ? "no" : flags.scan_3d ? "T 3D" : "T");
    return text;
}

kels::Error model_error(const std::string& message, const data& d, const RunSettings& settings) {
    InputPlace place{d.Pop_file()};
    // A triplet request no engine maps: the line and word that asked for it.
    const InputFlags& flags = d.Input_flags();
    // The whole message is compared, so rewording it where it is raised would lose the line and
    // word here.
    if (flags.map_triplet && flags.triplet_line > 0 && message == "Invalid triplet interaction model selection!") {
        place.line = flags.triplet_line;
        place.token = flags.triplet_word;
    }
    place.asked = model_request(d, settings);
    return at_place(message, place);
}
