set zelk_discrete_time
!mkdir -p tmp_modules
_zelk_generate_miter -i line.jov -m faulty.map -o line_miter.jov
!cat line_miter.jov faulty_con.txt
!rm -rf line_miter.jov faulty_con.txt faults_def_con.xml tmp_modules
quit
