"""Runs pytest on the files given, or exits 77 (ctest's skip) without it."""
import sys

if __name__ == "__main__":  # not again in the processes the tests spawn
    try:
        import pytest
    except ImportError:
        print("pytest is missing (Debian: python3-pytest); the Python tests are skipped")
        sys.exit(77)
    # Tornado under Dask warns of its own deprecated calls.
    quiet = ["-W", "ignore:make_current is deprecated:DeprecationWarning"]
    sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", "-rs", *quiet, *sys.argv[1:]]))
