// libFuzzer harness of the AIGER reader. The first byte of an input picks
// the source (memory or a scratch file, whose size bounds the header) and
// the engine of the short run; the rest is the circuit, ASCII or binary.
// A circuit the reader accepts must write in both forms and read back with
// the same lists, load into the engine library and survive a short run of
// IC3, BMC or k-induction (bounded depth). A crash, hang, leak or a written
// circuit that does not read back is a fault.
// Built by tests/fuzz/build.sh (clang, not part of the default build).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "aigic3/aiger/aiger.h"
#include "aigic3/grendal.h"
#include "fuzz_env.h"

namespace {

struct Source {
  const std::string* text;
  size_t pos;
};

int get_char(void* state) {
  auto* s = static_cast<Source*>(state);
  return s->pos < s->text->size() ? (unsigned char)(*s->text)[s->pos++] : EOF;
}

int put_char(char c, void* state) {
  static_cast<std::string*>(state)->push_back(c);
  return (unsigned char)c;
}

[[noreturn]] void fault(const char* what, const std::string& text, const char* error) {
  fprintf(stderr, "%s: %s\n--- text:\n%s\n", what, error != nullptr ? error : "", text.c_str());
  abort();
}

bool same_lists(const aiger* a, const aiger* b) {
  return a->num_inputs == b->num_inputs && a->num_latches == b->num_latches && a->num_outputs == b->num_outputs &&
         a->num_bad == b->num_bad && a->num_constraints == b->num_constraints && a->num_justice == b->num_justice &&
         a->num_fairness == b->num_fairness;
}

// Writes `r` in `mode` and reads the text back; the lists must agree.
void round_trip(aiger* r, aiger_mode mode) {
  std::string text;
  if (aiger_write_generic(r, mode, &text, put_char) != 1) fault("write failed", text, nullptr);
  aiger* back = aiger_init();
  Source s{&text, 0};
  if (const char* e = aiger_read_generic(back, &s, get_char)) fault("written circuit refused", text, e);
  if (!same_lists(r, back)) fault("written circuit reads back different", text, nullptr);
  aiger_reset(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  static const std::string path = fuzz::scratch_path("zelk_aiger_fuzz", ".aig");
  const int selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  aiger* r = aiger_init();
  const char* error;
  if (selector & 1) {
    fuzz::write_file(path, text);
    error = aiger_open_and_read_from_file(r, path.c_str());
    unlink(path.c_str());
  } else {
    Source s{&text, 0};
    error = aiger_read_generic(r, &s, get_char);
  }
  if (error == nullptr) {
    round_trip(r, aiger_ascii_mode);
    round_trip(r, aiger_binary_mode);  // renumbers r in place
    grendal_t h = grendal_new();
    if (grendal_init(h, r) == 0) {
      static const char* const engines[] = {"ic3", "bmc", "ind", "ic3"};
      grendal_setopt(h, "-a", engines[(selector >> 1) & 3]);
      grendal_setopt(h, "-maxdepth", "6");
      grendal_setopt(h, "-ic3-klive-max", "3");
      if (grendal_prove(h, 0) == 1) {
        if (int* w = grendal_witness(h)) grendal_free(w);
      }
    }
    grendal_delete(h);
  }
  aiger_reset(r);
  return 0;
}
