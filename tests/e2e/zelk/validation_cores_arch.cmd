# the commands are given on standard input (see .args)
# the second run's core {pass, low} in System.a is lost when the region
# engine counts the parameters set to true instead of those set to false
