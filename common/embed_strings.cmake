file(READ "${INPUT}" CONTENT)
file(WRITE "${OUTPUT}"
"// Generated from resources/strings.tsv; edit that file instead.
#include <string_view>
namespace pelloran {
extern const std::string_view kStringTableData;
const std::string_view kStringTableData = R\"PELLORAN_TSV(${CONTENT})PELLORAN_TSV\";
}
")
