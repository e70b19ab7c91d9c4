// Runs the Khronos glTF validator on one .glb or .gltf file and prints its
// report's counts and messages as JSON: {"errors":N,"warnings":N,"messages":[...]}.
//   node validate-gltf.js VALIDATOR_DIR FILE
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.resolve(process.argv[2], 'node_modules', 'gltf-validator'));
const file = process.argv[3];
validator
  .validateBytes(new Uint8Array(fs.readFileSync(file)), {maxIssues: 50})
  .then((report) => {
    const issues = report.issues;
    console.log(JSON.stringify({
      errors: issues.numErrors,
      warnings: issues.numWarnings,
      messages: issues.messages.map((m) => `${m.severity} ${m.code} ${m.pointer || ''}: ${m.message}`),
    }));
  })
  .catch((error) => {
    console.error(String(error));
    process.exit(1);
  });
