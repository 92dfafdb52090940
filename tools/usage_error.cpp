#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/scene/json_reader.h"

namespace footprint::tools {

namespace {

// The number of single-character edits between a and b.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The closest of `names` to `word`, or "" when none is close enough to be a likely misspelling.
std::string Closest(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& name : names) {
    const size_t d = EditDistance(word, name);
    if (d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

// A usage error in the command's own words, with a suggestion for a misspelt option or
// subcommand.
int ReportUsageError(CLI::App& app, const CLI::ParseError& error) {
  CLI::App* where = &app;
  for (CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) where = sub;
  }
  std::string message = error.what();
  std::vector<std::string> names;
  if (where == &app) {
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  } else {
    for (const CLI::Option* o : where->get_options()) {
      for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    }
  }
  for (const std::string& word : where->remaining()) {
    const bool option = word.rfind("-", 0) == 0 && word != "-";
    if (where != &app && !option) continue;
    const std::string close = Closest(word.substr(0, word.find('=')), names);
    message = std::string(option ? "unknown option " : "unknown command ") + Shorten(word);
    if (!close.empty()) message += "; did you mean " + close + "?";
    break;
  }
  std::fprintf(stderr, "footprint: error: %s\nRun 'footprint%s --help' for more information.\n",
               message.c_str(), where == &app ? "" : (" " + where->get_name()).c_str());
  return kBadInput;
}

}  // namespace footprint::tools
