# launcher_certs(<target> <folder>): a target that makes TLS material for loopback servers in
# <folder>: ca.pem (the CA to trust), server.pem/.key signed by it for localhost and 127.0.0.1,
# and rogue.pem/.key from a second CA that nobody trusts.
function(launcher_certs target folder)
  add_custom_command(
    OUTPUT ${folder}/ca.pem ${folder}/server.pem ${folder}/server.key ${folder}/rogue.pem ${folder}/rogue.key
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/make_certs.sh ${folder}
    DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/make_certs.sh
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${folder}/ca.pem)
endfunction()
