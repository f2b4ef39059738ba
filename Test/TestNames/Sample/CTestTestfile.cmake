# Test names as GoogleTest discovery writes them, good and bad, for the
# self-test of CheckTestNames.cmake. Each command would fail if run; only
# `ctest -N` reads this file.
add_test([=[Sample.Good]=] /bin/false)
add_test([=[Sample.Exactly160/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx]=] /bin/false)
add_test([=[Sample.OneTooLong/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx]=] /bin/false)
add_test([=[Sample/Suite.Case/row  # GetParam() = 24-byte object <20-00 D3-FC>]=] /bin/false)
add_test([=[SampleTest_NOT_BUILT]=] /bin/false)
subdirs("Nested")
