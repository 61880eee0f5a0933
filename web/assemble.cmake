# Assembles the page: the markup of index.html with the component styles of
# styles/*.css (in file-name order) inlined at "<!-- tn:styles -->" and the
# icon sprite of sprite.svg at "<!-- tn:sprite -->". The page then loads
# nothing of its own besides main.js.
# cmake -DSOURCE=<web folder> -DOUTPUT=<index.html> -P assemble.cmake
file(READ ${SOURCE}/index.html page)
file(GLOB sheets ${SOURCE}/styles/*.css)
list(SORT sheets)
set(styles "")
foreach(sheet IN LISTS sheets)
  file(READ ${sheet} text)
  string(APPEND styles "${text}")
endforeach()
file(READ ${SOURCE}/sprite.svg sprite)
string(STRIP "${sprite}" sprite)
foreach(marker styles sprite)
  string(FIND "${page}" "<!-- tn:${marker} -->" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html has no <!-- tn:${marker} --> marker")
  endif()
endforeach()
string(REPLACE "<!-- tn:styles -->" "<style>\n${styles}</style>" page "${page}")
string(REPLACE "<!-- tn:sprite -->" "${sprite}" page "${page}")
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
