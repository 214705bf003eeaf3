#!/usr/bin/env python3
"""A stand-in for the user's web browser in the Steam sign-in test: the program opens it with the
service's login address (as $BROWSER). It loads that page trusting the development authority
(QV_DEV_SERVICE_CA), follows the page's link back to the program's loopback listener as a
browser's top-level navigation, and appends what it did to QV_STEAM_BROWSER_LOG when set."""

import html
import http.client
import os
import re
import ssl
import sys
import urllib.parse
import urllib.request


def log(line):
    path = os.environ.get("QV_STEAM_BROWSER_LOG")
    if path:
        with open(path, "a") as out:
            out.write(line + "\n")


def main():
    login = sys.argv[-1]
    log("open " + login)
    context = ssl.create_default_context(cafile=os.environ["QV_DEV_SERVICE_CA"])
    page = urllib.request.urlopen(login, context=context, timeout=10).read().decode()
    found = re.search(r'id="continue" href="([^"]+)"', page)
    if found is None:
        log("no link back")
        return 1
    back = urllib.parse.urlsplit(html.unescape(found.group(1)))
    if back.hostname != "127.0.0.1":
        log("link back leaves this machine: " + back.geturl())
        return 1
    connection = http.client.HTTPConnection(back.hostname, back.port, timeout=10)
    connection.request("GET", back.path + "?" + back.query, headers={
        "User-Agent": "Mozilla/5.0 (X11; Linux x86_64)",
        "Accept": "text/html",
        "Sec-Fetch-Site": "cross-site",
        "Sec-Fetch-Mode": "navigate",
        "Sec-Fetch-User": "?1",
        "Sec-Fetch-Dest": "document",
    })
    answer = connection.getresponse()
    log(f"back {back.path}?{back.query.split('&')[0]} -> {answer.status}")
    return 0 if answer.status == 200 else 1


if __name__ == "__main__":
    sys.exit(main())
