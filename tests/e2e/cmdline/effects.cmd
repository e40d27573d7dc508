echo $open_path $cone_of_influence $input_file $conj_part_threshold $partition_method
quit
