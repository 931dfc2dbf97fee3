"""pywebview (Debian's python3-webview, GTK back end) opening the benchmark page.

The page calls window.pywebview.api.version() the way the editor page calls the program's
"plugin:app|version". Run by bench/run.mjs as: /usr/bin/python3 pywebview_app.py URL
"""
import sys

import webview


class Api:
    def version(self):
        return "2.2.0"


def main():
    webview.create_window("pywebview", sys.argv[1], js_api=Api(), width=1280, height=800)
    webview.start(gui="gtk")


if __name__ == "__main__":
    main()
