# A subfolder, which the check must follow as ctest does.
add_test([=[Sample.Nested/Suite.Case/row  # GetParam() = 4-byte object <01-00 00-00>]=] /bin/false)
