// Reading what the implementation checks print in hybrid time: the verdict
// of each contract and its counterexample as a run (the states, their values
// carried forward from the changes printed, and the step lengths).
#pragma once

#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zelk_test::hybrid_trace {

inline bool near(double x, double y) { return std::fabs(x - y) < 1e-9; }

struct Check {
  std::string verdict;
  std::string text;
};

inline std::vector<Check> checks(const std::string& output)
{
  std::vector<Check> out;
  size_t pos = 0;
  while ((pos = output.find("Checking implementation of contract", pos)) != std::string::npos) {
    // The verdict is the first bracket that opens a word: element indices of
    // the counterexample's arrays do not.
    size_t open = output.find('[', pos);
    while (open != std::string::npos && open + 1 < output.size() && !std::isupper((unsigned char)output[open + 1])) {
      open = output.find('[', open + 1);
    }
    const size_t close = output.find(']', open);
    if (open == std::string::npos || close == std::string::npos) break;
    out.push_back({output.substr(open + 1, close - open - 1), output.substr(pos, open - pos)});
    pos = close;
  }
  return out;
}

inline double number(std::string v)
{
  bool neg = false;
  if (!v.empty() && v[0] == '-') {
    neg = true;
    v = v.substr(1);
  }
  double x;
  if (v.rfind("f'", 0) == 0) {
    const size_t slash = v.find('/');
    x = std::stod(v.substr(2, slash - 2)) / std::stod(v.substr(slash + 1));
  } else {
    x = std::stod(v);
  }
  return neg ? -x : x;
}

// The states of a printed trace (changes only, carried forward) and the
// step length of the transition into each.
struct TraceRun {
  std::vector<std::map<std::string, double>> states;
  std::vector<double> deltas;
};

inline TraceRun parse(const std::string& text)
{
  TraceRun r;
  std::map<std::string, double> cur;
  double delta = -1;
  bool in_state = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.find("-> State") != std::string::npos) {
      if (in_state) r.states.push_back(cur);
      in_state = true;
      r.deltas.push_back(delta);
      continue;
    }
    if (line.find("-> Transition") != std::string::npos) continue;
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    name = name.substr(name.find_first_not_of(' '));
    const std::string value = line.substr(eq + 3);
    if (name == "delta_time") {
      delta = number(value);
    } else if (value == "TRUE" || value == "FALSE") {
      cur[name] = value == "TRUE";
    } else {
      cur[name] = number(value);
    }
  }
  if (in_state) r.states.push_back(cur);
  return r;
}

// Whether event E happens on the step from state I: a discrete step (of
// length 0) whose transition shows E true. The events of a transition are
// read with the state it leaves; the last state leaves by no step.
inline bool event_at(const TraceRun& r, const std::string& e, size_t i)
{
  return i + 1 < r.states.size() && near(r.deltas[i + 1], 0) && r.states[i].count(e) > 0 && r.states[i].at(e) != 0;
}

}  // namespace zelk_test::hybrid_trace
