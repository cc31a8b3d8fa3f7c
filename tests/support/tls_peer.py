#!/usr/bin/env python3
"""A TLS peer for the update check's tests, on 127.0.0.1 only.

Serves one connection with the given certificate and key, and prints (each
line flushed) its port, then whether the handshake was completed and what the
client sent after it. Gives up after ten seconds without a client.
"""
import socket
import ssl
import sys

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])

with socket.create_server(("127.0.0.1", 0)) as listener:
    listener.settimeout(10)
    print(listener.getsockname()[1], flush=True)
    try:
        connection, _ = listener.accept()
    except OSError as error:
        print("no client:", error, flush=True)
        sys.exit(0)

    connection.settimeout(5)
    try:
        with context.wrap_socket(connection, server_side=True) as tls:
            print("handshake done", flush=True)
            print("received:", tls.recv(4096).decode("latin-1"), flush=True)
    except (ssl.SSLError, OSError) as error:
        print("handshake failed:", error, flush=True)
