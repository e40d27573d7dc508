# the commands are given on standard input (see .args)
# the second run's core {pass, low} in System.a is lost when the region
# engine counts the parameters set to true instead of those set to false
# and stops with "System.a.__param_2" undefined when the parameters are
# declared at the top of the table instead of in the instance's context
