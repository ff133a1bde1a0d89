// The HTML report's writer on reports at the edges of what a link can leave
// (nothing at all, names that would end their element, bytes that are not
// UTF-8, the largest values): it must never throw, and the data it embeds
// must come back unchanged.
#include "report/HtmlReport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "CapturedOutput.h"

namespace qrx {
namespace {

using nlohmann::json;

// The text between the data element's tags.
std::string EmbeddedData(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"link-report\">";
  const size_t start = page.find(open);
  if (start == std::string::npos) return {};
  const size_t end = page.find("</script>", start);
  return page.substr(start + open.size(), end - start - open.size());
}

ReportSymbol GlobalSymbol(const std::string& name, uint16_t value) {
  ReportSymbol symbol;
  symbol.name = name;
  symbol.value = value;
  symbol.global = true;
  return symbol;
}

TEST(HtmlReportTest, EmbeddedDataComesBackUnchangedAndCannotEndItsElement) {
  // Names that would end the element or open a comment inside it.
  LinkReport report;
  report.outputFile = "a</script>.out";
  report.symbols = {GlobalSymbol("<!--<script>", 1), GlobalSymbol("x</SCRIPT >y", 2)};
  const std::string page = RenderHtmlReport(report);
  const std::string data = EmbeddedData(page);
  EXPECT_EQ(data.find('<'), std::string::npos) << data;
  EXPECT_EQ(json::parse(data), json(report));
  EXPECT_NE(page.find("<title>Link report of a&lt;/script&gt;.out</title>"), std::string::npos);
  EXPECT_NE(page.find("<code>&lt;!--&lt;script&gt;</code>"), std::string::npos);
}

TEST(HtmlReportTest, ReportsAtTheEdgesGiveAPageInsteadOfThrowing) {
  // A link that stopped before anything was read.
  LinkReport empty;
  // The largest values every field can hold, a section that runs past the
  // end of the address space, one that does not fit, empty names.
  LinkReport edges;
  edges.result = {"failure", -1, "allocate", INT32_MAX, INT32_MAX};
  edges.entryPoint = {"", 0xFFFF};
  edges.commandFile = "";
  edges.mapFile = "";
  ReportPage& page = edges.memory.emplace_back();
  page.page = INT32_MIN;
  page.blocks.push_back({"", 1, 0xFFFF, UINT32_MAX, UINT32_MAX, 0, 1e300, ReportOverflow{"", UINT32_MAX, UINT32_MAX}});
  ReportSection& past = edges.sections.emplace_back();
  past.runAddress = 0xFFFF;
  past.length = UINT32_MAX;
  past.flags = 0xFFFF;
  past.placed = true;
  past.pieces = {{true, "", "", UINT32_MAX, UINT32_MAX, 0xFFFF}, {false, "", "", 0, 0, 0}};
  ReportSection& overflowing = edges.sections.emplace_back();
  overflowing.overflows = true;
  edges.symbols = {GlobalSymbol("", 0xFFFF), ReportSymbol{}};
  edges.undefined = {{"", {}}, {"x", {"", ""}}};
  edges.multiplyDefined = {{"", "", ""}};
  edges.messages = {{"", ""}};
  edges.objectFileErrors = {{"", ""}};
  for (const LinkReport* report : {&empty, &edges}) {
    std::string page;
    ASSERT_NO_THROW(page = RenderHtmlReport(*report));
    EXPECT_NE(page.find("</html>"), std::string::npos);
    EXPECT_EQ(json::parse(EmbeddedData(page)), json(*report));
  }
}

TEST(HtmlReportTest, NamesThatAreNotUtf8AreReplacedInTheData) {
  // Object files may name symbols with any bytes; the JSON must still parse.
  LinkReport report;
  report.symbols = {GlobalSymbol("ab\xFF\xFE", 0)};
  std::string page;
  ASSERT_NO_THROW(page = RenderHtmlReport(report));
  EXPECT_EQ(json::parse(EmbeddedData(page))["symbols"][0]["name"], "ab\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(HtmlReportTest, UnwritablePathIsReportedAndCounted) {
  Diagnostics diag;
  test::CapturedOutput output(diag);
  const std::string path = "/nonexistent-dir/report.html";
  WriteHtmlReport(diag, LinkReport{}, path);
  EXPECT_EQ(output.Text(), ">>error : Unable to generate report file " + path + "\n");
  EXPECT_EQ(diag.errors(), 1);
}

TEST(HtmlReportTest, WrittenPageIsTheRenderedOne) {
  Diagnostics diag;
  test::CapturedOutput output(diag);
  const std::string path = ::testing::TempDir() + "report-" + std::to_string(getpid()) + ".html";
  LinkReport report;
  report.outputFile = "m.out";
  WriteHtmlReport(diag, report, path);
  ASSERT_EQ(diag.errors(), 0);
  std::string written(std::filesystem::file_size(path), '\0');
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
  std::fclose(file);
  std::filesystem::remove(path);
  EXPECT_EQ(written, RenderHtmlReport(report));
  EXPECT_EQ(output.Text(), "");
  EXPECT_EQ(diag.errors(), 0);
}

}  // namespace
}  // namespace qrx
