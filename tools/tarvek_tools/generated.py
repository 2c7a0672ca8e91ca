"""A generated file written, or checked against what its script makes now."""


def write_or_check(tool, path, shown, text, check, summary):
    """With `check`, compare `path` with `text` and report it as `tool`,
    naming the file `shown`; else write it and print `summary`. Returns the
    exit status."""
    if check:
        try:
            with open(path) as f:
                same = f.read() == text
        except OSError:
            same = False
        print("%s: %s" % (tool, "up to date" if same else "%s differs from the data" % shown))
        return 0 if same else 1
    with open(path, "w") as f:
        f.write(text)
    print("%s: %s" % (tool, summary))
    return 0
