set output_word_format 7
