// The HTML report's writer on reports the linker could not have written:
// it must never throw, and the data it embeds must come back unchanged.
#include "report/HtmlReport.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(HtmlReportTest, EmbeddedDataComesBackUnchangedAndCannotEndItsElement) {
  // Names that would end the element or open a comment inside it.
  const json report = {{"outputFile", "a</script>.out"},
                       {"symbols", json::array({{{"name", "<!--<script>"}, {"value", 1}, {"global", true}},
                                                {{"name", "x</SCRIPT >y"}, {"value", 2}, {"global", true}}})}};
  const std::string page = RenderHtmlReport(report);
  const std::string data = EmbeddedData(page);
  EXPECT_EQ(data.find('<'), std::string::npos) << data;
  EXPECT_EQ(json::parse(data), report);
  EXPECT_NE(page.find("<title>Link report of a&lt;/script&gt;.out</title>"), std::string::npos);
  EXPECT_NE(page.find("<code>&lt;!--&lt;script&gt;</code>"), std::string::npos);
}

TEST(HtmlReportTest, ReportsOfTheWrongFormGiveAPageInsteadOfThrowing) {
  const json cases[] = {
      nullptr,
      json::array({1, 2}),
      json::parse(R"({"outputFile": 7, "result": "failed", "commandLine": {"a": 1}, "entryPoint": []})"),
      json::parse(R"({"memory": [{"page": "0", "blocks": [{"name": 1, "origin": "x", "length": null,
                      "percentUsed": "full", "overflow": {"needed": []}}, 5]}, null]})"),
      json::parse(R"({"sections": [{"name": null, "runAddress": -1, "length": 1e300, "pieces": 3}, "s"],
                      "symbols": [{"global": "yes"}, {"global": true, "value": {}}],
                      "undefined": [{"referencedBy": [1, null]}], "multiplyDefined": [{"files": []}],
                      "messages": [7], "objectFileErrors": [[]]})"),
  };
  for (const json& report : cases) {
    SCOPED_TRACE(report.dump());
    std::string page;
    ASSERT_NO_THROW(page = RenderHtmlReport(report));
    EXPECT_NE(page.find("</html>"), std::string::npos);
    EXPECT_EQ(json::parse(EmbeddedData(page)), report);
  }
}

TEST(HtmlReportTest, NamesThatAreNotUtf8AreReplacedInTheData) {
  // Object files may name symbols with any bytes; the JSON must still parse.
  const json report = {{"symbols", json::array({{{"name", "ab\xFF\xFE"}, {"value", 0}, {"global", true}}})}};
  std::string page;
  ASSERT_NO_THROW(page = RenderHtmlReport(report));
  EXPECT_EQ(json::parse(EmbeddedData(page))["symbols"][0]["name"], "ab\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(HtmlReportTest, UnwritablePathIsReportedAndCounted) {
  LinkContext ctx;
  test::CapturedOutput output(ctx);
  const std::string path = "/nonexistent-dir/report.html";
  WriteHtmlReport(ctx, json::object(), path);
  EXPECT_EQ(output.Text(), ">>error : Unable to generate report file " + path + "\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
}

TEST(HtmlReportTest, WrittenPageIsTheRenderedOne) {
  LinkContext ctx;
  test::CapturedOutput output(ctx);
  const std::string path = ::testing::TempDir() + "report-" + std::to_string(getpid()) + ".html";
  const json report = {{"outputFile", "m.out"}};
  WriteHtmlReport(ctx, report, path);
  ASSERT_EQ(ctx.diag.errors(), 0);
  std::string written(std::filesystem::file_size(path), '\0');
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
  std::fclose(file);
  std::filesystem::remove(path);
  EXPECT_EQ(written, RenderHtmlReport(report));
  EXPECT_EQ(output.Text(), "");
  EXPECT_EQ(ctx.diag.errors(), 0);
}

}  // namespace
}  // namespace qrx
