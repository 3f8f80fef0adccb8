#pragma once
// What a run asks of the analysis, as the messages of the data factory and of the engine
// factories name it after their own words: the population as the input writes it, the
// algorithm, the input layout and the options that choose the model.
//   Invalid QTL mapping model selection! (file "x.dat"; asked: population "RIBC1",
//   2 founder lines, 1 environment, -at 0 (Kelm), -me yes, -mh yes, -2d yes, triplets no)

#include <string>

#include "base/Error.h"
#include "cfg/RunSettings.h"

class data;

// "-at 0 (Kelm)", "-at 1 (Kels)"; another value as it is.
std::string algorithm_text(int algorithm);
// "-sf 3 (0 native, 1 QTL Cartographer, 2 MapMaker/QTL)".
std::string source_format_text(int src_form);
// "population \"F2\"" (the word shown as every input text is).
std::string population_text(const std::string& word);
// The population, founder lines, environments, trait groups, heterosis request,
// algorithm, epistasis options and triplet request of a loaded data set and a run.
std::string model_request(const data& d, const RunSettings& settings);
// The message of an engine factory with the file that names the population and what the
// run asked for.
kels::Error model_error(const std::string& message, const data& d, const RunSettings& settings);
