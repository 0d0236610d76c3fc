#!/usr/bin/env bash
# The command line end to end. Arguments: the CLI, the module, ON for Windows.
set -euo pipefail
echo "cli: pending"
