# quarn_line_of(VAR TEXT NEEDLE): VAR is the line of TEXT, counted from 1,
# on which NEEDLE first stands, or 0 when TEXT does not hold it. Included
# both at configure time and by scripts run with cmake -P.
function(quarn_line_of var text needle)
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    set(${var} 0 PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR count "${count} + 1")
  set(${var} ${count} PARENT_SCOPE)
endfunction()
