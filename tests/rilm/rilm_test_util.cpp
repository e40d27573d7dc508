/*
 * Gives tests a scratch folder, whole-file reads, schema validation and a reader that turns a text
 * report into sets of names. A TempDir owns its folder from construction to destruction, so paths
 * from its write are good only while it lives. Validation returns its messages as text, and an
 * empty string means success.
 */
#include "rilm_test_util.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

TempDir::TempDir()
{
  char tmpl[] = "/tmp/rilm_test_XXXXXX";
  dir = mkdtemp(tmpl);
}

TempDir::~TempDir()
{
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) perror("rm");
}

std::string TempDir::write(const std::string& name, const std::string& text) const
{
  std::string p = path(name);
  std::ofstream(p) << text;
  return p;
}

std::string read_file(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

namespace {

// The context is the string handed over with the handler. Appending matters because libxml2 may
// deliver one message over several calls; each call is cut at 1023 characters.
void collect(void* ctx, const char* fmt, ...)
{
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  *(std::string*)ctx += buf;
}

}  // namespace

std::string xsd_errors(const std::string& doc, const std::string& schema)
{
  std::string errors;
  xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(schema.c_str());
  xmlSchemaSetParserErrors(pctx, collect, collect, &errors);
  xmlSchemaPtr s = xmlSchemaParse(pctx);
  xmlSchemaFreeParserCtxt(pctx);
  if (s == nullptr) return "schema does not parse: " + errors;
  xmlDocPtr d = xmlReadFile(doc.c_str(), nullptr, XML_PARSE_NONET);
  if (d == nullptr) {
    xmlSchemaFree(s);
    return "document does not parse";
  }
  xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(s);
  xmlSchemaSetValidErrors(vctx, collect, collect, &errors);
  const int rc = xmlSchemaValidateDoc(vctx, d);
  xmlSchemaFreeValidCtxt(vctx);
  xmlFreeDoc(d);
  xmlSchemaFree(s);
  // A nonzero result without a message must still give text, since callers read an empty string as
  // valid.
  if (rc != 0 && errors.empty()) errors = "invalid";
  return errors;
}

std::string source_path(const std::string& relative)
{
  const char* root = getenv("ZELK_SOURCE_DIR");
  return std::string(root != nullptr ? root : ZELK_SOURCE_DIR) + "/" + relative;
}

std::set<std::set<std::string>> report_rows(const std::string& text)
{
  std::set<std::set<std::string>> out;
  std::set<std::string> current;
  bool in = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.find(") -------------------------") != std::string::npos) {
      if (in) out.insert(current);
      current.clear();
      in = true;
    } else if (in && line.rfind("    ", 0) == 0 && line.find(" = TRUE") != std::string::npos) {
      // For "    pump = TRUE" the " = " is at 8, so 8 - 4 = 4 characters are taken: "pump".
      current.insert(line.substr(4, line.find(" = ") - 4));
    } else if (in && line.rfind("Printing example", 1) != std::string::npos) {
      // The marker counts only at column 0 or 1. Closing the entry here keeps TRUE lines of the
      // example trace out of the row.
      out.insert(current);
      current.clear();
      in = false;
    }
  }
  // The last entry may have no example trace or header after it to close it.
  if (in) out.insert(current);
  return out;
}
