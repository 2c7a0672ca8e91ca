"""What the scripts under tools/ share: CSV tables (csvfile) and the Intel
HEX reader (intel_hex). A script finds this package with one line,

    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

and works from any working directory."""
