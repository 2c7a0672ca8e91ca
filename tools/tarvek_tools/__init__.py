"""What the scripts under tools/ share: CSV tables (csvfile), the Intel HEX
reader (intel_hex), writing or checking a generated file (generated), and
gpasm as the oracle of a test (oracle).
A script finds this package with one line,

    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

and works from any working directory."""
