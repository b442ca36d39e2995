#!/usr/bin/env python3
"""Serves the web build's folder with the cross-origin isolation headers threads need
(COOP/COEP), gzip-compressed where the browser accepts it; with --cert/--key over HTTPS.

    web/serve.py DIR [--host 127.0.0.1] [--port 8080] [--cert FILE --key FILE]
"""
import argparse
import functools
import gzip
import http.server
import os
import ssl

COMPRESSED = ('.js', '.wasm', '.data', '.dat', '.html', '.json')


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{'.wasm': 'application/wasm', '.js': 'text/javascript', '.data': 'application/octet-stream'})

    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        accepts = 'gzip' in self.headers.get('Accept-Encoding', '')
        if accepts and os.path.isfile(path) and path.endswith(COMPRESSED):
            packed = path + '.gz'
            if not os.path.exists(packed) or os.path.getmtime(packed) < os.path.getmtime(path):
                with open(path, 'rb') as f, gzip.open(packed + '.tmp', 'wb', compresslevel=6) as out:
                    out.write(f.read())
                os.replace(packed + '.tmp', packed)
            f = open(packed, 'rb')
            self.send_response(200)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Encoding', 'gzip')
            self.send_header('Content-Length', str(os.fstat(f.fileno()).st_size))
            self.end_headers()
            return f
        return super().send_head()

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('dir')
    parser.add_argument('--host', default='127.0.0.1')
    parser.add_argument('--port', type=int, default=8080)
    parser.add_argument('--cert')
    parser.add_argument('--key')
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer((args.host, args.port), functools.partial(Handler, directory=args.dir))
    scheme = 'http'
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = 'https'
    print(f'web: serving {args.dir} on {scheme}://{args.host}:{server.server_address[1]}/', flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
