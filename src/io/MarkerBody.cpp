#include "io/MarkerBody.h"

#include "io/MarkerBodyReader.h"

MarkerTable read_marker_body(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file,
                             const MarkerBodySource& source, bool whole_tokens) {
    return MarkerBodyReader(in, ind_num, mk_num, file, source, whole_tokens).read();
}
