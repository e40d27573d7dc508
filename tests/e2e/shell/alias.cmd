alias ll echo listing
ll x y
alias ls echo self
ls once
alias both "echo first ; echo second"
both
alias
alias ll
unalias ll both nosuch
alias
alias a1 a2
alias a2 a3
alias a3 a4
alias a4 a5
alias a5 a6
alias a6 a7
alias a7 a8
alias a8 a9
alias a9 a10
alias a10 a11
alias a11 a12
alias a12 a13
alias a13 a14
alias a14 a15
alias a15 a16
alias a16 a17
alias a17 a18
alias a18 a19
alias a19 echo nineteen levels
a1
alias a19 a20
alias a20 echo twenty levels
a1
