#!/usr/bin/env bash
# The suite of the sanitized build (default build-asan/) through CTest. GCC 12's leak checker
# sometimes dies in its own tracer at a test program's exit ("Tracer caught signal 11": it reads a
# stale dynamic-TLS entry of a library the engine loaded and unloaded), after every check of the
# program has passed. For a few programs that happens on every run under CTest. A test that failed
# only so is run again with the leak check off (AddressSanitizer's memory checks and UBSan stay on)
# and must pass; it is listed, so the loss is seen. Any other failure fails the suite.
set -euo pipefail
build=${1:-build-asan}
cd "$build"
if ctest --output-on-failure -j"$(nproc)" --timeout 600; then exit 0; fi
python3 - <<'EOF'
import json, os, re, subprocess, sys, tempfile

log = open("Testing/Temporary/LastTest.log", encoding="utf-8", errors="replace").read()
# One block per test: from its "Testing: NAME" line to the "Test Passed."/"Test Failed." line.
bloques = re.findall(r"^\d+/\d+ Testing: (.*?)\n(.*?)^Test (Passed|Failed)\.", log, re.S | re.M)
fallidos = [(n.strip(), cuerpo) for n, cuerpo, r in bloques if r == "Failed"]
pruebas = {t["name"]: t for t in json.loads(subprocess.check_output(["ctest", "--show-only=json-v1"]))["tests"]}
entorno = dict(os.environ, VTS_BUILD_DIR=os.getcwd(), ASAN_OPTIONS="detect_leaks=0")
malos = []
for nombre, cuerpo in fallidos:
    if "Tracer caught signal" not in cuerpo or "[  PASSED  ]" not in cuerpo:
        malos.append(nombre)
        continue
    t = pruebas[nombre]
    carpeta = next((p["value"] for p in t.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), None)
    with tempfile.TemporaryFile("w+") as salida:
        r = subprocess.run(t["command"], cwd=carpeta, env=entorno, stdout=salida, stderr=subprocess.STDOUT,
                           timeout=600)
        print(f"{nombre}: the leak checker's tracer died; again without the leak check: exit {r.returncode}")
        if r.returncode != 0:
            salida.seek(0)
            sys.stdout.write(salida.read()[-8000:])
            malos.append(nombre)
if malos:
    print("failed under the sanitizers:", *malos, sep="\n  ")
    sys.exit(1)
EOF
