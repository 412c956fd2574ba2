// The nginx rule of docs/update-server.md ("A static web server"), as written
// there, for a test that serves a site with it. Test code only.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace ektest {

// The rule listening on 127.0.0.1:port with site as its root; empty when the
// page has no such rule ("listen 80;" and "/srv/site" in one code block).
inline std::string DocsNginxRule(const std::string& site, uint16_t port) {
  std::ifstream in(std::string(EK_SOURCE_DIR) + "/docs/update-server.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  const size_t section = doc.find("### A static web server");
  const size_t open = section == std::string::npos ? section : doc.find("```\n", section);
  const size_t close = open == std::string::npos ? open : doc.find("```\n", open + 4);
  if (close == std::string::npos) return {};
  std::string rule = doc.substr(open + 4, close - open - 4);
  const auto replace = [&rule](const std::string& from, const std::string& to) {
    const size_t at = rule.find(from);
    if (at == std::string::npos) return false;
    rule.replace(at, from.size(), to);
    return true;
  };
  if (!replace("listen 80;", "listen 127.0.0.1:" + std::to_string(port) + ";") || !replace("/srv/site", site))
    return {};
  return rule;
}

}  // namespace ektest
