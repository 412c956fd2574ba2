// Reads a ".lnk" file back with the lnkinfo tool (liblnk-utils), the oracle of
// the shell link tests: the "Name : value" lines of its report as a map.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace ektest {

// One report line "\tName\t\t: value" into fields.
inline void AddLnkInfoLine(std::string text, std::map<std::string, std::string>& fields) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t colon = text.find(": ");
  if (colon == std::string::npos) {
    if (text.empty() || text.back() != ':') return;
    colon = text.size() - 1;
  }
  std::string name = text.substr(0, colon);
  size_t b = name.find_first_not_of("\t ");
  size_t e = name.find_last_not_of("\t ");
  if (b == std::string::npos) return;
  fields.emplace(name.substr(b, e - b + 1), colon + 2 <= text.size() ? text.substr(colon + 2) : std::string());
}

inline std::map<std::string, std::string> LnkInfo(const std::string& hostPath, std::string* raw = nullptr) {
  std::map<std::string, std::string> fields;
  std::string command = "lnkinfo '" + hostPath + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  std::string all, line;
  for (int ch = fgetc(pipe); ch != EOF; ch = fgetc(pipe)) {
    line.push_back(static_cast<char>(ch));
    if (ch != '\n') continue;
    AddLnkInfoLine(line, fields);
    all += line;
    line.clear();
  }
  AddLnkInfoLine(line, fields);
  fields["exit status"] = std::to_string(pclose(pipe));
  if (raw != nullptr) *raw = all + line;
  return fields;
}

}  // namespace ektest
