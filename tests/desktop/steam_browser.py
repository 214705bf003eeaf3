#!/usr/bin/python3
"""A stand-in for the user's web browser in the Steam sign-in tests: the program opens the account
service's Steam login page with it (as $BROWSER), and it does what a browser does there: loads the
page over HTTPS, follows the page on to the program's loopback address as a top-level navigation
and shows what the program answered.

Environment: QV_STEAM_BROWSER_CA (the authority of the service's certificate),
QV_STEAM_BROWSER_LOG (a file to which each visit appends one line: "<status> <address>")."""

import html
import os
import re
import ssl
import sys
import urllib.error
import urllib.request

# What a browser sends when the user's navigation leaves one site for another.
NAVIGATION_HEADERS = {
    "User-Agent": "Mozilla/5.0 (X11; Linux x86_64) QuorvaneTestBrowser/1.0",
    "Accept": "text/html,application/xhtml+xml",
    "Sec-Fetch-Mode": "navigate",
    "Sec-Fetch-Dest": "document",
    "Sec-Fetch-Site": "cross-site",
}


def visit(opener, address, log):
    request = urllib.request.Request(address, headers=NAVIGATION_HEADERS)
    try:
        with opener.open(request, timeout=15) as answer:
            status, body = answer.status, answer.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        status, body = error.code, ""
    log.write(f"{status} {address}\n")
    log.flush()
    return status, body


def main():
    context = ssl.create_default_context(cafile=os.environ["QV_STEAM_BROWSER_CA"])
    # No proxy: the loopback address must be reached directly.
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                         urllib.request.HTTPSHandler(context=context))
    with open(os.environ["QV_STEAM_BROWSER_LOG"], "a") as log:
        status, page = visit(opener, sys.argv[1], log)
        found = re.search(r'id="continue" href="([^"]*)"', page)
        if status == 200 and found:
            visit(opener, html.unescape(found.group(1)), log)


if __name__ == "__main__":
    main()
