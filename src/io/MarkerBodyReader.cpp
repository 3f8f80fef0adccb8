#include "io/MarkerBodyReader.h"

#include <algorithm>

#include "io/InputPlace.h"
#include "io/MarkerBodyParts.h"
#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

std::array<bool, 256> known_symbols(const MarkerBodySource& source) {
    std::array<bool, 256> known;
    known.fill(true);
    if (source.symbols) known = *source.symbols;
    return known;
}

}  // namespace

MarkerBodyReader::MarkerBodyReader(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file,
                                   const MarkerBodySource& source, bool whole_tokens)
    : _ind_num(ind_num),
      _mk_num(mk_num),
      _n_ind(static_cast<std::size_t>(std::max(ind_num, 0))),
      _n_mk(static_cast<std::size_t>(std::max(mk_num, 0))),
      _data_file(file == MarkerBodyFile::data_file),
      _whole_tokens(whole_tokens),
      _kind(_data_file ? "data file" : "genotype file"),
      _source(source),
      _text(in, source.path),
      _keep(!whole_tokens &&
            2.0 * static_cast<double>(_n_mk) * static_cast<double>(_n_ind) <= static_cast<double>(_text.size()) + 1.0),
      _known(known_symbols(source)),
      _parser(_known, file),
      _markers("Marker", _kind, source.path),
      _individuals("Individual", _kind, source.path),
      _line(source.first_line),
      _record_line(source.first_line) {
    if (_keep) _table.symbols.resize(_n_mk * _n_ind);
    if (_keep && source.symbols) _table.unknown.assign(_n_mk, _n_ind);
}

MarkerTable MarkerBodyReader::read() {
    read_records(read_header());
    finish();
    return std::move(_table);
}

// The record's text from offset x to its record end (or the end of the text), and the
// offset of that end.
std::uint64_t MarkerBodyReader::record_text(std::uint64_t x) {
    _record.clear();
    for (std::uint64_t at = x;;) {
        const std::string_view piece = _text.read(at, std::size_t{1} << 16, _spare);
        const std::size_t stop = piece.find(_parser.record_end());
        _record.append(piece.substr(0, stop));
        if (stop != std::string_view::npos) return at + stop;
        if (piece.empty()) return _text.size();
        at += piece.size();
    }
}

// The line of token k of the record.
std::size_t MarkerBodyReader::line_of(std::size_t k) const {
    return _record_line + static_cast<std::size_t>(std::count(_record.begin(), _record.begin() + _starts[k], '\n'));
}

// The names given so far are checked before any other fault is reported: in file order a
// repeated name came first.
void MarkerBodyReader::check_names() {
    _markers.check(_table.mk_names, _table.mk_lines);
    _individuals.check(_table.ind_names, _table.ind_lines);
}

kels::Error MarkerBodyReader::fail(const std::string& message, std::size_t k, bool with_token) {
    check_names();
    const std::string& path = _source.path;
    return at_place(message, with_token ? InputPlace{path, line_of(k), 0, _tokens[k]} : InputPlace{path, line_of(k)});
}

// The header: the first record with a token (blank records before it only count lines).
// Gives where the data records begin.
std::uint64_t MarkerBodyReader::read_header() {
    const std::uint64_t size = _text.size();
    std::uint64_t first = 0;
    while (first < size) {
        ByteCursor bytes(_text, {}, 0, _spare);
        const MarkerRecordParser::Start start = _parser.start(bytes, first);
        _record_line = _line;
        if (start.end_word) {
            end_body(first, start.lead);
            return size;
        }
        first = record_text(first) + 1;
        _line += _data_file ? static_cast<std::size_t>(std::count(_record.begin(), _record.end(), '\n')) : 1;
        if (start.blank) continue;
        take_header();
        break;
    }
    return first;
}

// The body ends at the "*MarkerEnd*" record that begins at offset x, on the line taken.
void MarkerBodyReader::end_body(std::uint64_t x, std::size_t lead) {
    _ended = true;
    _end_line = _record_line + lead;
    _table.end_record = x;
    _table.end_record_line = _record_line;
}

// Takes the header, split from the record's text.
void MarkerBodyReader::take_header() {
    split_tokens(_record, _tokens, kValueDelims, &_starts);
    to_upper(_tokens[0]);
    const long long count = static_cast<long long>(_tokens.size());
    const std::size_t last = _tokens.size() - 1;
    _records = 1;
    _by_marker = _tokens[0] == "#MK";
    _table.individuals_as_columns = _by_marker;
    // The header names the columns: individuals (one record per marker) or markers.
    const long long want = (_by_marker ? _ind_num : _mk_num) + 1LL;
    if (count < want)
        throw fail(num(want - count) + (_by_marker ? " indiviudal" : " marker") + " name(s) absent in " + _kind + "!",
                   last, false);
    if (count > want)
        throw fail("Please check the " + _kind + " again: 1. Whether too many " +
                       (_by_marker ? "individual" : "marker") + " names are specified in " + _kind +
                       "?\n 2. Have you terminated each marker data line with a \";\"?" + (_by_marker ? "" : " "),
                   static_cast<std::size_t>(want), true);
    std::vector<std::string>& names = _by_marker ? _table.ind_names : _table.mk_names;
    std::vector<std::size_t>& lines = _by_marker ? _table.ind_lines : _table.mk_lines;
    names.assign(_tokens.begin() + 1, _tokens.end());
    // The names' lines, counting the line feeds once (a header may hold many names).
    lines.reserve(names.size());
    std::size_t name_line = _record_line, counted = 0;
    for (std::size_t k = 1; k < _tokens.size(); ++k) {
        name_line += static_cast<std::size_t>(std::count(_record.begin() + counted, _record.begin() + _starts[k], '\n'));
        counted = _starts[k];
        lines.push_back(name_line);
    }
    (_by_marker ? _individuals : _markers).check(names, lines);
}

// The data records, parsed into the table, then taken in file order.
void MarkerBodyReader::read_records(std::uint64_t first) {
    std::vector<std::string>* const row_names =
        _keep ? &(_by_marker ? _table.mk_names : _table.ind_names) : nullptr;
    if (row_names) row_names->resize(_by_marker ? _n_mk : _n_ind);
    MarkerBodyParts parts(_text, _parser, first, _source,
                          {_by_marker, _n_ind, _n_mk, _keep, _table.symbols.data(), row_names});
    // Started only now: mapping pages beside the header's reading held that reading up
    // (both make pages of the process); the parsing threads still start behind it.
    if (_keep)
        _mapping = kels::PopulateAhead(_table.symbols.data(), _table.symbols.size(),
                                       static_cast<int>(MarkerBodyParts::thread_count()));
    parts.read();
    _mapping.stop();
    if (_keep) (_by_marker ? _table.mk_lines : _table.ind_lines).reserve(_by_marker ? _n_mk : _n_ind);
    parts.in_file_order([&](const MarkerRecord& r, std::string& name) {
        if (_ended) return;
        _record_line = _line;
        if (r.end_word) {
            end_body(r.begin, r.lead);
            return;
        }
        _line += _data_file ? r.newlines : 1;
        if (r.count == 0) return;
        const std::size_t row = static_cast<std::size_t>(_records - 1);
        take(r, name);
        // The rare records with a symbol of no code: each row's first individual with one.
        if (r.unknown && !_table.unknown.empty()) note_unknown(row);
    });
    parts.release_behind();
}

// The records' names: set in place by the parse where the table has a row for them,
// else pushed here in file order.
void MarkerBodyReader::name_record(long long d, std::string name, bool placed) {
    std::vector<std::string>& names = _by_marker ? _table.mk_names : _table.ind_names;
    if (placed)
        names[static_cast<std::size_t>(d - 1)] = std::move(name);
    else
        names.push_back(std::move(name));
}

// Takes a data record in file order: one whose counts are right by what the parse
// counted; whole tokens and faulty records are split again here.
void MarkerBodyReader::take(const MarkerRecord& r, std::string& name) {
    const long long d = _records;  // data record, from 1
    const long long count = static_cast<long long>(r.count);
    // A record is a marker's (individuals as columns) or an individual's.
    if (!_whole_tokens && d <= (_by_marker ? _mk_num : _ind_num) && count == (_by_marker ? _ind_num : _mk_num) + 1LL) {
        ++_records;
        (_by_marker ? _markers : _individuals).keyed(static_cast<std::size_t>(d - 1), r.key);
        if (!r.placed) name_record(d, std::move(name), false);
        (_by_marker ? _table.mk_lines : _table.ind_lines).push_back(_record_line + r.lead);
        return;
    }
    _record.assign(_text.read(r.begin, static_cast<std::size_t>(r.end - r.begin), _spare));
    split_tokens(_record, _tokens, kValueDelims, &_starts);
    const std::size_t last = _tokens.size() - 1;
    ++_records;
    name_record(d, _tokens[0], r.placed);
    if (_by_marker) {
        if (d > _mk_num) throw fail("Too many marker data lines specified in " + _kind + "!", 0, true);
        if (count < _ind_num + 1LL)
            throw fail(num(_ind_num + 1LL - count) + " marker data point(s) of marker \"" + shown_text(_tokens[0]) +
                           "\" absent in " + _kind + "!",
                       last, false);
        if (count > _ind_num + 1LL)
            throw fail("Too many marker data points of marker \"" + shown_text(_tokens[0]) + "\" absent in " + _kind +
                           "!",
                       static_cast<std::size_t>(_ind_num) + 1, true);
        _table.mk_lines.push_back(line_of(0));
        if (_whole_tokens) _table.token_rows.emplace_back(_tokens.begin() + 1, _tokens.end());
    } else {
        if (d > _ind_num) throw fail("Too many marker genotype data lines specified in " + _kind + "!", 0, true);
        if (count < _mk_num + 1LL)
            throw fail(num(_mk_num + 1LL - count) + " marker data of the " + num(d) + "th ind. absent in " + _kind + "!",
                       last, false);
        if (count > _mk_num + 1LL)
            throw fail("Too many marker data of ind. " + shown_text(_tokens[0]) + " specified in " + _kind + "!",
                       static_cast<std::size_t>(_mk_num) + 1, true);
        _table.ind_lines.push_back(line_of(0));
        if (_whole_tokens) _by_ind_tokens.emplace_back(_tokens.begin() + 1, _tokens.end());
    }
}

// Notes the first individual of each row whose symbol is none of the source's, read back
// from the table: the record's row (individuals as columns), or its column of every row.
void MarkerBodyReader::note_unknown(std::size_t row) {
    const char* store = _table.symbols.data();
    if (_by_marker) {
        const char* symbols = store + row * _n_ind;
        std::size_t i = 0;
        while (i < _n_ind && _known[static_cast<unsigned char>(symbols[i])]) ++i;
        _table.unknown[row] = std::min(_table.unknown[row], i);
    } else {
        for (std::size_t k = 0; k < _n_mk; ++k)
            if (!_known[static_cast<unsigned char>(store[k * _n_ind + row])])
                _table.unknown[k] = std::min(_table.unknown[k], row);
    }
}

// The checks at the end of the body: names, the end word, the record counts.
void MarkerBodyReader::finish() {
    const std::string& path = _source.path;
    check_names();
    const InputPlace end{path, _end_line};
    if (_data_file && !_ended) throw at_place("Can not find the key word \"*MarkerEnd*\" in data file!", {path});
    if (_by_marker && _records < _mk_num + 1LL)
        throw at_place(num(_mk_num + 1LL - _records) + " line(s) marker data absent in " + _kind + "!", end);
    if (!_by_marker && _records < _ind_num + 1LL)
        throw at_place(num(_ind_num + 1LL - _records) + " line(s) of marker data absent in " + _kind + "!", end);
    if (!_by_marker && _whole_tokens) {
        _table.token_rows.assign(_mk_num, std::vector<std::string>(_ind_num));
        for (int i = 0; i < _ind_num; ++i)
            for (int k = 0; k < _mk_num; ++k) _table.token_rows[k][i] = std::move(_by_ind_tokens[i][k]);
    } else if (!_whole_tokens && !_keep) {
        // A complete body fills its file at least as far as its counts ask.
        throw at_place("The marker body holds more than its file! read_marker_body", {path});
    }
}
