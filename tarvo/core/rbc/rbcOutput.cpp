// Text forms of circuits: s-expressions and model-language syntax (written
// as trees: shared subformulas in full at every occurrence), and the GDL and
// daVinci graph formats (written as DAGs: each vertex once, named, and
// referenced by name afterwards). The graph writers keep a vertex's name in
// its data field during the walk and free the names at the end.
#include <cstdio>
#include <cstdlib>

#include "tarvo/core/rbc/rbcInt.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* kind_text(int kind) {
  switch (kind) {
    case AND: return "AND";
    case IFF: return "IFF";
    case CASE: return "ITE";
    default: return "";
  }
}

const char* kind_colour(int kind) {
  switch (kind) {
    case AND: return "#EEEEFF";
    case IFF:
    case CASE: return "#CCCCD7";
    default: return "#CCCCCC";
  }
}

// The graph name of a vertex reached for the first time: the variable's
// index or the kind with the running count.
char* new_name(RbcNode v, int count) {
  // Callers raise count before each call, so operator names stay distinct within one walk even
  // when an operator kind repeats.
  char buf[64];
  switch (rbc_kind(v)) {
    case VAR: snprintf(buf, sizeof buf, "x%d", rbc_var_index(v)); break;
    case AND: snprintf(buf, sizeof buf, "and_%d", count); break;
    case IFF: snprintf(buf, sizeof buf, "iff_%d", count); break;
    case CASE: snprintf(buf, sizeof buf, "ite_%d", count); break;
    default: snprintf(buf, sizeof buf, "err"); break;
  }
  // The buffer is local, so the caller gets a heap copy, which the vertex's data field holds until
  // free_names.
  return util_strsav(buf);
}

// Runs as a separate visit after the writing is finished, because back edges and repeated
// references still read the names. Clearing the field keeps a later walk from taking a freed
// pointer for a name.
void free_names(Rbc_Manager_t* mgr, RbcNode f) {
  rbc_post_order(mgr, f, [](RbcNode v) {
    RbcRecord* rec = rbc_rec(v);
    if (rec->data != nullptr) MMfree(rec->data);
    rec->data = nullptr;
  });
}

// Tree forms: every path is written (shared subformulas in full); an
// operator closes with ")" and a negated edge with one more.
struct TreeWriter {
  FILE* out;
  // Answering -1 enters a vertex whatever its mark, which is what repeats shared subformulas. The
  // output can therefore grow exponentially with the depth of a heavily shared circuit.
  int set(RbcNode, int) { return -1; }
  // The operator's bracket closes before the one of the negation around it, mirroring the order in
  // which first opens them.
  void last(RbcNode v, int sign) {
    if (!rbc_is_leaf(v)) fputc(')', out);
    if (sign) fputc(')', out);
  }
};

}  // namespace

void Rbc_OutputSexpr(Rbc_Manager_t* mgr, RbcNode f, FILE* out) {
  Rbc_Dfs_clean(f, mgr);
  struct Visitor : TreeWriter {
    void first(RbcNode v, int sign) {
      if (sign) fputs("(NOT ", out);
      switch (rbc_kind(v)) {
        case VAR: fprintf(out, "X%d", rbc_var_index(v)); break;
        case TRUEEXP: fputs("TRUE", out); break;
        default: fprintf(out, "(%s ", kind_text(rbc_kind(v))); break;
      }
      // Restarting the counter on each entry works because circuits have no cycles: a shared
      // vertex is finished before it is entered again.
      rbc_rec(v)->counter = 1;
    }
    void back(RbcNode v, int) {
      RbcRecord* rec = rbc_rec(v);
      // back also runs after the last operand, where no space is wanted. For the operands X1 and
      // negated X2, the counter is 1 after X1 and writes a space, then 2 and writes none, giving
      // "(AND X1 (NOT X2))".
      if (rec->counter < rbc_operand_count(v)) fputc(' ', out);
      rec->counter += 1;
    }
  } vis{{out}};
  rbc_dfs(mgr, f, vis);
}

void Rbc_Output_print_in_smv_format(Rbc_Manager_t* mgr, RbcNode f, FILE* out) {
  Rbc_Dfs_clean(f, mgr);
  struct Visitor : TreeWriter {
    void first(RbcNode v, int sign) {
      if (sign) fputs("(!", out);
      switch (rbc_kind(v)) {
        case VAR: fprintf(out, "X%d", rbc_var_index(v)); break;
        case TRUEEXP: fputs(" TRUE ", out); break;
        default: fputc('(', out); break;
      }
      rbc_rec(v)->counter = 1;
    }
    void back(RbcNode v, int) {
      RbcRecord* rec = rbc_rec(v);
      const int kind = rbc_kind(v);
      // The counter tells which operand has just ended. An if-then-else over X1, X2 and X3 writes
      // " ? " at 1, " : " at 2 and nothing at 3, giving "(X1 ? X2 : X3)".
      if (rec->counter == 1) {
        fputs(kind == AND ? " & " : kind == IFF ? " <->" : " ? ", out);
      } else if (rec->counter == 2 && kind == CASE) {
        fputs(" : ", out);
      }
      rec->counter += 1;
    }
  } vis{{out}};
  rbc_dfs(mgr, f, vis);
}

void Rbc_OutputGdl(Rbc_Manager_t* mgr, RbcNode f, FILE* out) {
  // Needed for correctness, not just tidiness: set takes a non-null data field for the name of a
  // vertex already written.
  Rbc_Dfs_clean(f, mgr);
  fputs("graph: {\n", out);
  struct Visitor {
    FILE* out;
    int count;
    int set(RbcNode v, int) {
      // Counts arrivals, not vertices, so a repeated reference leaves a gap in the numbers. For X1
      // and X2 under one conjunction the names are "and_1", "x1" and "x2".
      count += 1;
      RbcRecord* rec = rbc_rec(v);
      if (rec->data != nullptr) return 1;
      rec->data = new_name(v, count);
      fprintf(out, "    node: { title: \"%s\" }\n", (const char*)rec->data);
      // A variable has no operands to descend into, so it is complete once its node line is out.
      return rbc_kind(v) == VAR ? 1 : -1;
    }
    void first(RbcNode v, int) { rbc_rec(v)->counter = 0; }
    void back(RbcNode v, int) {
      RbcRecord* rec = rbc_rec(v);
      // Here the counter is the zero-based index of the operand just finished. Its name exists by
      // now, since set ran on it before back runs on the parent.
      RbcNode operand = rbc_operand(v, rec->counter);
      fprintf(out, "edge: { sourcename: \"%s\" targetname: \"%s\" }\n", (const char*)rec->data,
              (const char*)rbc_rec(operand)->data);
      rec->counter += 1;
    }
    void last(RbcNode, int) {}
  } vis{out, 0};
  rbc_dfs(mgr, f, vis);
  fputs("}", out);
  free_names(mgr, f);
}

void Rbc_OutputDaVinci(Rbc_Manager_t* mgr, RbcNode f, FILE* out) {
  Rbc_Dfs_clean(f, mgr);
  fputs("[ ", out);
  fputs("l(\"root\",n(\"\",[a(\"OBJECT\",\"\"),a(\"_GO\",\"box\")],[ ", out);
  struct Visitor {
    FILE* out;
    int count;
    // Each arrival opens an edge term, and the vertex goes inside it, either in full or as a
    // reference. The edge into the root vertex is written too, hanging from the artificial "root"
    // node.
    int set(RbcNode v, int sign) {
      count += 1;
      if (sign) {
        fprintf(out, "l(\"e_%d\",e(\"\",[a(\"EDGECOLOR\",\"green\"),a(\"EDGEPATTERN\",\"dashed\")],",
                count);
      } else {
        fprintf(out, "l(\"e_%d\",e(\"\",[a(\"EDGECOLOR\",\"blue\")],", count);
      }
      RbcRecord* rec = rbc_rec(v);
      if (rec->data != nullptr) {
        // After the reference itself, the two further brackets close the edge term and its label.
        fprintf(out, "r(\"%s\")))", (const char*)rec->data);
        return 1;
      }
      const int kind = rbc_kind(v);
      if (kind != VAR && kind != TRUEEXP && kind != AND && kind != IFF && kind != CASE) {
        UTILS_UNREACHABLE();
      }
      char* name = new_name(v, count);
      rec->data = name;
      if (kind == VAR) {
        // A variable closes everything here, because answering 1 skips last: the empty operand
        // list, then node, node label, edge and edge label.
        fprintf(out,
                "l(\"%s\",n(\"\",[a(\"OBJECT\",\"%s\"),a(\"COLOR\",\"#FFDDDD\"),"
                "a(\"BORDER\",\"double\"),a(\"_GO\",\"box\")],[]))))",
                name, name);
        return 1;
      }
      fprintf(out,
              "l(\"%s\",n(\"\",[a(\"OBJECT\",\"%s\"),a(\"COLOR\",\"%s\"),"
              "a(\"FONTFAMILY\",\"lucida\"),a(\"_GO\",\"ellipse\")],[",
              name, kind_text(kind), kind_colour(kind));
      // The operand list stays open until last closes it. The constant also takes this path; as a
      // leaf it gets first and last with nothing between.
      return -1;
    }
    // Counts the operands still to finish, so that commas fall only between them: an if-then-else
    // goes 3, 2, 1 and gets two.
    void first(RbcNode v, int) { rbc_rec(v)->counter = rbc_operand_count(v); }
    void back(RbcNode v, int) {
      RbcRecord* rec = rbc_rec(v);
      if (rec->counter > 1) {
        fputc(',', out);
        rec->counter -= 1;
      }
    }
    // Balances the brackets set left open. It runs just for vertices where set answered -1, as set
    // never answers 0.
    void last(RbcNode, int) { fputs("]))))", out); }
  } vis{out, 0};
  rbc_dfs(mgr, f, vis);
  fputs("])) ]", out);
  free_names(mgr, f);
}
