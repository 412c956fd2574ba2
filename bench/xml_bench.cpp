// Parsing a 5 MB setup definition, beside libxml2 parsing the same bytes.
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

namespace {
const std::string& Definition() {
  static std::string doc = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install name=\"Sample\" version=\"1.0\">\n";
    int n = 0;
    while (s.size() < 5u * 1024 * 1024) {
      s += " <files id=\"g" + std::to_string(n) + "\" path=\"{programfiles}/Vendor/Product\" enabled=\"1\">\n";
      for (int i = 0; i < 20; ++i, ++n) {
        s += "  <file name=\"data/file" + std::to_string(n) + ".bin\" filestart=\"" + std::to_string(n * 4096) +
             "\" filesize=\"4096\" rewritable=\"1\">Description of file &amp; notes</file>\n";
      }
      s += " </files>\n";
    }
    s += "</install>\n";
    return s;
  }();
  return doc;
}

void BM_EkXmlParse(benchmark::State& state) {
  const std::string& doc = Definition();
  for (auto _ : state) {
    EkMemoryStream in;
    in.Attach(const_cast<char*>(doc.data()), static_cast<int32_t>(doc.size()));
    EkXmlItem root;
    root.Parse(in);
    benchmark::DoNotOptimize(root.SubItems().Count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_EkXmlParse)->Unit(benchmark::kMillisecond);

void BM_LibXml2Parse(benchmark::State& state) {
  const std::string& doc = Definition();
  for (auto _ : state) {
    xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "def.xml", nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(d);
    xmlFreeDoc(d);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_LibXml2Parse)->Unit(benchmark::kMillisecond);
}  // namespace
