// Command usages as tables: the -h output and the help page from one source.
#include "zelk/core/utils/ZelkUsage.h"

#include "tarvo/core/utils/StreamMgr.h"

namespace {

std::string trim(const std::string& s)
{
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A text as the help pages indent it: one trimmed line per line.
std::string indented(const std::string& text)
{
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(start, end - start));
    if (!line.empty()) out += "    " + line + "\n";
    start = end + 1;
  }
  return out;
}

// A paragraph filled into lines of at most 72 columns with the help pages'
// indent; the line ends of `text` count as blanks.
std::string filled(const std::string& text)
{
  const size_t width = 68;
  std::string out, line, word;
  auto flush_word = [&] {
    if (word.empty()) return;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      // A line that starts with "-" would read as an option of its own:
      // the word before it goes along.
      std::string carried;
      const size_t blank = line.rfind(' ');
      if (word[0] == '-' && blank != std::string::npos) {
        carried = line.substr(blank + 1);
        line.erase(blank);
      }
      out += "    " + line + "\n";
      line = carried;
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') flush_word();
    else word += c;
  }
  flush_word();
  if (!line.empty()) out += "    " + line + "\n";
  return out;
}

// The explanation of an entry: its -h text after the option, then the
// values it takes and the rest of what the page says of it.
std::string explanation(const ZelkUsageEntry& e)
{
  std::string text = e.line;
  const size_t at = text.find(e.head);
  if (at != std::string::npos) text = text.substr(at + e.head.size());
  std::string out = indented(text);
  if (!e.values.empty()) out += filled("Values: " + e.values);
  if (!e.more.empty()) out += filled(e.more);
  return out;
}

}  // namespace

void ZelkUsage_print(TarvoEnv_ptr env, const ZelkUsage& usage, const char* command, bool on_output)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto print = [&](bool output, const std::string& text) {
    if (output) StreamMgr_print_output_text(streams, text.c_str());
    else StreamMgr_print_error_text(streams, text.c_str());
  };
  print(on_output, std::string("usage: ") + command + " " + usage.synopsis + "\n");
  for (const ZelkUsageEntry& e : usage.entries) print(on_output || e.on_output, e.line);
}

std::string ZelkUsage_help_page(const char* command, const char* title, const ZelkUsage& usage,
                                const char* description, const char* side_effects)
{
  std::string page = std::string("Command ") + command + ": " + title + "\n\nusage: " + command + " " +
                     usage.synopsis + "\n\n";
  if (description != nullptr && *description != '\0') page += std::string(description) + "\n\n";
  page += "Command options:\n\n";
  for (const ZelkUsageEntry& e : usage.entries) {
    page += "    " + e.head + "\n\n";
    const std::string x = explanation(e);
    if (!x.empty()) page += x + "\n";
  }
  page += "Side Effects:";
  if (side_effects != nullptr && *side_effects != '\0') page += std::string(" ") + side_effects;
  return page;
}
