#!/usr/bin/env bash
# Leaf checks on specifications whose compilation warns (a constant
# division by zero, which every engine reports as the failure it is) or
# whose contracts use "at next": both commands, every engine, both time
# domains; and hybrid-language leaves whose ports are declared in the
# module named as the component rather than shown in main.
# Each row runs in its own process and must end normally with the expected
# verdicts or message; a leaf gets the same verdicts from every engine.
set -u
zelk=$1
fixtures=$(cd "$(dirname "$0")/zelk/leaf_faults" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$fixtures"/* "$work"/
mkdir "$work"/specs && cp "$fixtures"/../specs/div_zero*.jov "$work"/specs/
cd "$work" || exit 1
failed=0
# domain | commands (" ; " between two; "< file " first: standard input) |
# expected verdicts (in order), a text of the output (and no verdict), or
# "file F:text"
rows=(
  "d|zelk_check_implementation -i at_next.jov -I L_true.smv -c L -a bdd|[OK] [NOT OK]"
  "d|zelk_check_implementation -i at_next.jov -I L_true.smv -c L -a bmc -k 6|[BOUNDED OK] [NOT OK]"
  "d|zelk_check_implementation -i at_next.jov -I L_true.smv -c L -a ic3|[OK] [NOT OK]"
  "d|zelk_check_implementation -i at_next.jov -I L_true.smv -c L|[OK] [NOT OK]"
  "d|zelk_check_implementation -i at_next.jov -I L_copy.smv -c L -a bdd|[NOT OK] [NOT OK]"
  "d|zelk_check_implementation -i at_next.jov -I L_copy.smv -c L -a bmc -k 6|[NOT OK] [NOT OK]"
  "d|zelk_check_implementation -i at_next.jov -I L_copy.smv -c L -a ic3|[NOT OK] [NOT OK]"
  "d|zelk_check_receptiveness -i at_next.jov -I L_true.smv -c L|[OK] [OK]"
  "h|zelk_check_implementation -i at_next.jov -I L_true.smv -c L -a bmc -k 6|'at next' or 'at last' operators"
  "h|zelk_check_implementation -i at_next.jov -I L_true.smv -c L|'at next' or 'at last' operators"
  "h|zelk_check_receptiveness -i at_next.jov -I L_true.smv -c L|continuous time is not supported yet"
  "d|zelk_check_implementation -i div_zero.jov -I div_zero.smv -c B -a bdd|Division by zero"
  "d|zelk_check_implementation -i div_zero.jov -I div_zero.smv -c B -a bmc -k 3|Division by zero"
  "d|zelk_check_implementation -i div_zero.jov -I div_zero.smv -c B -a ic3|Division by zero"
  "d|zelk_check_implementation -i div_zero.jov -I div_zero.smv -c B|Division by zero"
  "h|zelk_check_implementation -i div_zero.jov -I div_zero.smv -c B -a bmc -k 3|Division by zero"
  "h|zelk_check_implementation -i div_zero.jov -I div_zero.smv -c B -a ic3|Division by zero"
  "h|zelk_check_implementation -i div_zero.jov -I div_zero.smv -c B|Division by zero"
  "d|zelk_check_receptiveness -i div_zero.jov -I div_zero.smv -c B|There is a division by 0"
  "h|zelk_check_receptiveness -i div_zero.jov -I div_zero.smv -c B|continuous time is not supported yet"
  # the other checks of contracts that divide by a constant zero, over
  # integer and real ports (the SMT engines)
  "h|zelk_check_consistency -i specs/div_zero.jov|Division by zero"
  "d|zelk_check_consistency -i specs/div_zero.jov|Division by zero"
  "h|zelk_check_consistency -i specs/div_zero_ports.jov|Division by zero"
  "d|zelk_check_consistency -i specs/div_zero_ports.jov|Division by zero"
  "h|zelk_check_refinement -i specs/div_zero_leaf.jov|Division by zero"
  "h|zelk_check_refinement -i specs/div_zero_leaf.jov -a bmc -k 3|Division by zero"
  "d|zelk_check_refinement -i specs/div_zero_leaf.jov|Division by zero"
  "d|zelk_check_refinement -i specs/div_zero_leaf.jov -a bmc -k 3|Division by zero"
  # ports in main, in the component's module, inputs passed to it
  "h|zelk_check_implementation -i osc.jov -I osc_main.lumo -c Osc|[OK] [NOT OK]"
  "h|zelk_check_implementation -i osc.jov -I osc_module.lumo -c Osc|[OK] [NOT OK]"
  "h|zelk_check_implementation -i osc.jov -I osc_module.lumo -c Osc -a bmc -k 10|[BOUNDED OK] [NOT OK]"
  "h|zelk_check_implementation -i osc.jov -I osc_module.lumo -c Osc -a ic3|[OK] [NOT OK]"
  "h|zelk_check_implementation -i osc_input.jov -I osc_input_module.lumo -c Osc|[OK] [NOT OK]"
  "h|zelk_check_implementation -i osc_input.jov -I osc_input_template.lumo -c Osc|[OK] [NOT OK]"
  "h|zelk_check_implementation -i osc.jov -I osc_other.lumo -c Osc|Error: the port x of component Osc is not declared"
  # both counterexamples come back, the leaf check's last one first
  "d|zelk_check_implementation -i two.jov -I two.smv -c Two -a bdd ; zelk_show_traces -o first.txt 1 ; zelk_show_traces -o second.txt 2|file first.txt:State: 1.1 <-\n    c = FALSE"
  "d|zelk_check_implementation -i two.jov -I two.smv -c Two -a bdd ; zelk_show_traces -o first.txt 1 ; zelk_show_traces -o second.txt 2|file second.txt:State: 2.1 <-\n    c = TRUE"
  # a specification read from standard input
  "d|< two.jov zelk_check_implementation -I two.smv -c Two -a bdd|[NOT OK] [NOT OK]"
  # an instantiated specification: the leaf check reads the instance
  "d|zelk_instantiate_parametric_arch -i param_chain.jov -p \"n = 2\" -o inst.jov ; zelk_check_implementation -I Inv.smv -c Inv -a bdd|[OK] [OK]"
)
for row in "${rows[@]}"; do
  IFS='|' read -r domain command expected <<< "$row"
  input=/dev/null
  if [[ "$command" == "< "* ]]; then
    input=${command#< }; input=${input%% *}; command=${command#< "$input" }
  fi
  { [ "$domain" = d ] && echo "set zelk_discrete_time"; echo "${command// ; /$'\n'}"; echo quit; } > row.cmd
  "$zelk" -quiet -source row.cmd < "$input" > row.out 2>&1
  status=$?
  verdicts=$(grep -o '\[\(OK\|NOT OK\|BOUNDED OK\)\]' row.out | tr '\n' ' ' | sed 's/ $//')
  if [ $status -ge 128 ]; then
    echo "status $status ($domain) $command"; failed=1
  elif [[ "$expected" == \[* ]] && [ "$verdicts" != "$expected" ]; then
    echo "verdicts '$verdicts', expected '$expected' ($domain) $command"; cat row.out; failed=1
  elif [[ "$expected" == file\ * ]]; then
    file=${expected#file }; text=${file#*:}; file=${file%%:*}
    if ! python3 -c 'import sys; sys.exit(0 if sys.argv[2].encode().decode("unicode_escape") in open(sys.argv[1]).read() else 1)' "$file" "$text" 2>/dev/null; then
      echo "no '$text' in $file ($domain) $command"; cat row.out; cat "$file" 2>/dev/null; failed=1
    fi
    rm -f first.txt second.txt
  elif [[ "$expected" != \[* ]] && { ! grep -qF -- "$expected" row.out || [ -n "$verdicts" ]; }; then
    echo "no '$expected' or a verdict '$verdicts' ($domain) $command"; cat row.out; failed=1
  fi
done
exit $failed
