"""Prints the site-packages folder `cmake --install` puts velmoran into.

Arguments: the install prefix and the home folder the build was configured
in. While the prefix is the home folder, the interpreter's per-user folder;
else the folder of the interpreter's site-packages that lies below the
prefix, the nearest to it (/usr: /usr/lib/python3/dist-packages on Debian;
/usr/local: /usr/local/lib/python3.X/dist-packages); for any other prefix,
PREFIX/lib/python3.X/site-packages, the standard layout.
"""
import os
import site
import sys
import sysconfig

prefix, home = (os.path.realpath(p) for p in sys.argv[1:3])
if prefix == home:
    print(site.getusersitepackages())
    sys.exit(0)
below = [p for p in site.getsitepackages() if os.path.realpath(p).startswith(prefix + os.sep)]
if below:
    print(min(below, key=len))
else:
    print(sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix}))
