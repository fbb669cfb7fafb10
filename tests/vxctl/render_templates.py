#!/usr/bin/env python3
# Renders value templates of MQTT discovery configs as Home Assistant does: Jinja2, sandboxed, with the
# received payload as value and its JSON as value_json, and the result taken as text.
# stdin: {"templates": {"KEY": "TEMPLATE", ...}, "payloads": ["PAYLOAD", ...]}
# stdout: {"KEY": ["RESULT FOR EACH PAYLOAD", ...], ...}
import json
import sys

from jinja2.sandbox import ImmutableSandboxedEnvironment

request = json.load(sys.stdin)
environment = ImmutableSandboxedEnvironment()
results = {}
for key, source in request["templates"].items():
    template = environment.from_string(source)
    results[key] = [template.render(value=p, value_json=json.loads(p)) for p in request["payloads"]]
json.dump(results, sys.stdout)
