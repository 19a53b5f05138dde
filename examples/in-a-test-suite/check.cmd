@echo off
rem eolmend and zeroscan in a Windows script: it fails when the report counts
rem parser errors or warnings, and mends the parser's output for what
rem compares it next. On Windows "zeroscan report.txt 2 || exit /b 1" says
rem the same in one line; Wine's cmd before Wine 9 runs what follows "||"
rem and "&&" whatever the status, so this script tests errorlevel instead.
zeroscan --explain report.txt 2
if errorlevel 1 exit /b 1
eolmend output.txt mended.txt
if errorlevel 1 exit /b 1
