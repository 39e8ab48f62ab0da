# `cmake --install BUILD --prefix PREFIX`: the engine and the tools a game
# maker needs go to PREFIX/bin, the README, the reference pages and the
# notices of the outside libraries to PREFIX/share/doc/qvengine.
include(GNUInstallDirs)

install(TARGETS qvengine qvwrite qvpack qvreg qv_standin_compiler
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md ${PROJECT_BINARY_DIR}/NOTICES.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")
