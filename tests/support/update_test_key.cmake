# Writes the test programs' update key source from a minisign .pub file (its second line).
file(STRINGS "${PUB}" lines)
list(GET lines 1 PELLUX_UPDATE_PUBLIC_KEY)
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
