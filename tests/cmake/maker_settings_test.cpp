// The configure-time check of the maker's settings (cmake/EkMakerSettings.cmake).
#include "tests/cmake/ek_command_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CheckRun = EkTest::CommandRun;

// The check with the given -D settings; unset ones are empty.
CheckRun Check(const std::vector<std::string>& settings) {
  // Starting from a std::string makes each + below join text; two plain literals could not be
  // added.
  std::string command = std::string("'") + EK_CMAKE_COMMAND + "'";
  // The single quotes keep a setting in one argument, so the blank in "a b.example", the & in
  // "Klangwerk & Co" and the double quote in A"B stay part of the value. A setting itself must
  // therefore hold no single quote.
  for (const std::string& s : settings) command += " '-D" + s + "'";
  // The -D settings have to stand before -P, since CMake defines only the variables it has read by
  // then for the script.
  return EkTest::RunCommand(command + " -P '" + EK_SOURCE_DIR + "/cmake/EkMakerSettings.cmake'");
}

// Runs the check once per table row and compares exit status and message. Rows sit on both sides
// of a limit: port 65535 is accepted and 83637 refused, which cut to 16 bits would be the
// plausible 18101. 000000080 is refused for its length although its value is 80, and
// UPDATES.Vorlandt.example shows that letter case does not hide the sample's site.
TEST(MakerSettings, AnotherMakerMayNotKeepTheSampleMakersSite) {
  // The rows pick these by index, so the order matters: name, web address, note server, update
  // server.
  const std::string sample[] = {"EK_MAKER_NAME=Vorlandt", "EK_MAKER_WEB_ADDRESS=www.vorlandt.example",
                                "EK_MAKER_NOTE_SERVER=vorlandt.example",
                                "EK_MAKER_UPDATE_SERVER=updates.vorlandt.example"};
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    // A part of the message is enough, as it is searched for; write it with single blanks, the way
    // the flattened output has them.
    std::string refusal;  // in the output; empty: accepted
  } cases[] = {
      {"the sample maker", {sample[0], sample[1], sample[2], sample[3]}, ""},
      {"another maker, all own",
       {"EK_MAKER_NAME=Klangwerk & Co", "EK_MAKER_WEB_ADDRESS=https://klangwerk.example/tools",
        "EK_MAKER_NOTE_SERVER=notes.klangwerk.example:8080", "EK_MAKER_UPDATE_SERVER=updates.klangwerk.example"},
       ""},
      {"another maker, no note and no update server",
       {"EK_MAKER_NAME=Klangwerk", "EK_MAKER_WEB_ADDRESS=klangwerk.example"},
       ""},
      {"another maker, the sample's web address",
       {"EK_MAKER_NAME=Klangwerk", sample[1]},
       "EK_MAKER_WEB_ADDRESS names the sample maker's site (\"www.vorlandt.example\") but EK_MAKER_NAME is "
       "\"Klangwerk\""},
      {"another maker, the sample's note server",
       {"EK_MAKER_NAME=Klangwerk", "EK_MAKER_WEB_ADDRESS=klangwerk.example", sample[2]},
       "EK_MAKER_NOTE_SERVER names the sample maker's site"},
      {"another maker, the sample's update server",
       {"EK_MAKER_NAME=Klangwerk", "EK_MAKER_WEB_ADDRESS=klangwerk.example",
        "EK_MAKER_UPDATE_SERVER=UPDATES.Vorlandt.example"},
       "EK_MAKER_UPDATE_SERVER names the sample maker's site"},
      {"no name", {sample[1]}, "EK_MAKER_NAME must not be empty"},
      {"no web address", {sample[0]}, "EK_MAKER_WEB_ADDRESS must not be empty"},
      {"a quote in the name", {"EK_MAKER_NAME=A\"B", sample[1]}, "EK_MAKER_NAME holds a character it may not"},
      {"a blank in the web address",
       {sample[0], "EK_MAKER_WEB_ADDRESS=a b.example"},
       "EK_MAKER_WEB_ADDRESS must be host[/path] or an http(s) address"},
      {"a path on the note server",
       {sample[0], sample[1], "EK_MAKER_NOTE_SERVER=a.example/notes"},
       "EK_MAKER_NOTE_SERVER must be host[:port] or empty"},
      {"a scheme on the update server",
       {sample[0], sample[1], "EK_MAKER_UPDATE_SERVER=http://a.example"},
       "EK_MAKER_UPDATE_SERVER must be host[:port] or empty"},
      {"a port on the update server", {sample[0], sample[1], "EK_MAKER_UPDATE_SERVER=127.0.0.1:18601"}, ""},
      {"the highest port", {sample[0], sample[1], "EK_MAKER_UPDATE_SERVER=a.example:65535"}, ""},
      {"a port that would wrap",
       {sample[0], sample[1], "EK_MAKER_UPDATE_SERVER=127.0.0.1:83637"},
       "EK_MAKER_UPDATE_SERVER names a port over 65535: \"127.0.0.1:83637\""},
      {"a port of many digits",
       {sample[0], sample[1], "EK_MAKER_NOTE_SERVER=a.example:000000080"},
       "EK_MAKER_NOTE_SERVER names a port over 65535"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure; the EXPECT checks let the remaining rows run after one.
    SCOPED_TRACE(c.what);
    const CheckRun run = Check(c.settings);
    // Accepted rows need their own branch: an empty text is found in any output, so the search
    // below would prove nothing.
    if (c.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << run.output;
    } else {
      // The message alone would not do, because a script that merely warns still ends with status
      // 0.
      EXPECT_NE(run.status, 0);
      // CMake wraps long messages: compare without line breaks and indents.
      std::string flat;
      // A line break and the blanks that follow it become one blank: "names a\n  port" turns into
      // "names a port".
      for (size_t i = 0; i < run.output.size(); ++i) {
        if (run.output[i] == '\n') {
          while (i + 1 < run.output.size() && run.output[i + 1] == ' ') ++i;
          flat += ' ';
        } else {
          flat += run.output[i];
        }
      }
      EXPECT_NE(flat.find(c.refusal), std::string::npos) << run.output;
    }
  }
}

}  // namespace
