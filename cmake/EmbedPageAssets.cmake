# Writes OUTPUT, a C++ file that defines the page's template, style sheet and
# script (report/HtmlAssets.h) as byte arrays read from PAGE_HTML, PAGE_CSS and
# PAGE_JS, and the style and script that only the page of a link against
# libraries adds, from MEMBERS_CSS and MEMBERS_JS. Run with cmake -P at build
# time.
function(embed_bytes var file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${var} "const char ${var}[${size} + 1] = {\n  ${bytes}'\\0'};\nconstexpr size_t ${var}Size = ${size};\n" PARENT_SCOPE)
endfunction()

embed_bytes(kTemplate "${PAGE_HTML}")
embed_bytes(kStyle "${PAGE_CSS}")
embed_bytes(kScript "${PAGE_JS}")
embed_bytes(kMembersStyle "${MEMBERS_CSS}")
embed_bytes(kMembersScript "${MEMBERS_JS}")
file(WRITE "${OUTPUT}.tmp" "// Generated from report/page/ at build time; do not edit.
#include <cstddef>

#include \"report/HtmlAssets.h\"

namespace qrx {

namespace {

${kTemplate}
${kStyle}
${kScript}
${kMembersStyle}
${kMembersScript}
}  // namespace

std::string_view HtmlPageTemplate() { return {kTemplate, kTemplateSize}; }
std::string_view HtmlPageStyle() { return {kStyle, kStyleSize}; }
std::string_view HtmlPageScript() { return {kScript, kScriptSize}; }
std::string_view HtmlMembersStyle() { return {kMembersStyle, kMembersStyleSize}; }
std::string_view HtmlMembersScript() { return {kMembersScript, kMembersScriptSize}; }

}  // namespace qrx
")
# Leave an unchanged file alone so that nothing downstream rebuilds.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
