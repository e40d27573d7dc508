set batch 0
