@echo off
rem forecast-day.bat: today's download, the level run of today's year with its morning page
rem and a chart of the last week. In a new year it starts that year's configuration from
rem last year's and, in the first week, finishes last year: its run with the new year's
rem downloads until it is complete.
rem Its own lines begin with the date and time; each program's lines come between
rem a dated line before it and a dated line that says what its status means.
rem
rem Copy it into the watershed's working folder and run it from the Task Scheduler with its
rem messages appended to a log beside it (Quellix's guide, docs/guide/07-windows.md, "Scheduled runs").
rem Its status is the worst of the day: 0 all well, 1 something to look at, 2 this script or
rem its setup is wrong, 3 a run without readings.

rem The configuration of a year is the year followed by this name: 2027_level.cfg.
set config_name=_level.cfg

cd /d "%~dp0"
if errorlevel 1 exit /b 2
set status=0
call :today
if not defined year (
  call :say today's date could not be read from the clock
  set status=2
  goto end
)
set /a last=year-1
set config=%year%%config_name%
set old=%last%%config_name%
set old_done=forecast-day-%last%.done
set new_years_day=
if %month% equ 1 if %day% equ 1 set new_years_day=yes
set first_week=
if %month% equ 1 if %day% leq 7 set first_week=yes
set again=
if %month% equ 1 if %day% lss 7 set again=yes
set started=
if exist "%config%" goto download
if exist "%old%" goto new_year
set newest=
for %%f in (????%config_name%) do set newest=%%f
if defined newest goto only_older
call :say no %config% nor %old% in %CD%: make this year's configuration, or set config_name at the top of this script to what follows the year in its name
set status=2
goto end
:only_older
call :say no %config% nor %old% in %CD%, only %newest%: make %config% from it by hand - "The new year" in Quellix's README - then this script takes it up
set status=2
goto end

rem The first run of a year starts its configuration from last year's.
:new_year
call :say %config% does not exist: the first run of %year% starts it from %old%
call :say wscfetch --new-year %old%
wscfetch --new-year "%old%"
set rc=%errorlevel%
if %rc% equ 9009 (
  call :say wscfetch not found: put the programs' folder on PATH
  set status=2
  goto end
)
if %rc% neq 0 (
  call :say wscfetch could not start %config% from %old% - status %rc%, its last line says why: no run today
  set status=2
  goto end
)
if not exist "%config%" (
  call :say wscfetch --new-year %old% did not write %config%: no run today
  set status=2
  goto end
)
call :say wscfetch: %year% started: %config% holds today's download entry and names this year's product
set started=yes

:download
call :say today's download, the run of %config% and the chart in %CD%
call :say wscfetch --strict --add-entry %config%
wscfetch --strict --add-entry "%config%"
set rc=%errorlevel%
if %rc% equ 0 (
  call :say wscfetch: every station downloaded
) else if %rc% equ 4 (
  call :say wscfetch: a station has no file today or one without readings; its column stays behind - status 4, its last line names them
  call :worse 1
) else if %rc% equ 1 (
  call :say wscfetch did not download every station - status 1, its last lines say why; the run uses what is there
  call :worse 1
) else if %rc% equ 3 (
  call :say wscfetch: today's entry is not in %config%: add it - status 3, see its last line
  call :worse 1
) else if %rc% equ 2 (
  call :say wscfetch was called wrongly: fix this script - status 2
  set status=2
  goto end
) else if %rc% equ 9009 (
  call :say wscfetch not found: put the programs' folder on PATH
  set status=2
  goto end
) else if %rc% equ -1073741510 (
  call :say wscfetch was interrupted - 0xC000013A, Ctrl+C or its window closed; the run uses what is there
  call :worse 1
) else (
  call :say wscfetch ended with status %rc%; the run uses what is there
  call :worse 1
)
call :say quellix --strict --quiet --report morning.html %config%
quellix --strict --quiet --report morning.html "%config%"
set rc=%errorlevel%
if exist morning.html call :say the morning page: %CD%\morning.html
if %rc% equ 0 (
  call :say quellix: products written, the verdict is clean
) else if %rc% equ 4 (
  call :say quellix: products written, but they need a look - status 4, its verdict line says why
  call :worse 1
) else if %rc% equ 1 (
  call :say quellix: the run stopped; the products are those of the last good run - status 1
  call :worse 1
  goto end
) else if %rc% equ 3 (
  if defined new_years_day (
    call :say quellix: %year% has no row to write on 1 January, as expected - status 3: its first rows come with tomorrow's run
  ) else (
    call :say quellix: the run found no reading at all; products holding readings were kept: check the downloads - status 3
    set status=3
    goto end
  )
) else if %rc% equ 2 (
  call :say quellix was called wrongly: fix this script; the products are those of the last good run - status 2
  set status=2
  goto end
) else if %rc% equ 9009 (
  call :say quellix not found: put the programs' folder on PATH
  set status=2
  goto end
) else if %rc% equ -1073741510 (
  call :say quellix was interrupted - 0xC000013A; the products are those of the last good run or of this one: run it again
  call :worse 1
  goto end
) else (
  call :say quellix ended with status %rc%; the products are those of the last good run or of this one: run it again
  call :worse 1
  goto end
)

rem Last year, finished with the first downloads of this year: they hold the last hours of
rem 31 December, and a late file of a station may come a day or more later. After a week the
rem day's script leaves it: what is still missing then is a gauge's outage, not a late file,
rem and is for a forecaster to look at.
if not exist "%old%" goto chart
if exist "%old_done%" goto chart
if defined started goto finish_old
if defined first_week goto finish_old
set line=%old% is no longer run: a week of %year% has passed; its products stay as its last run left them - its last verdict: morning-%last%.html; to finish it by hand: wscfetch --entry-only %old%, then quellix %old%
call :say %line%
>"%old_done%" echo %now% forecast-day: %line%
if not exist "%old_done%" (
  call :say %old_done% could not be written
  call :worse 1
)
goto chart

:finish_old
call :say %last%: today's entry in %old%, then its run, to finish it
call :say wscfetch --entry-only %old%
wscfetch --entry-only "%old%"
set rc=%errorlevel%
if %rc% equ 0 (
  call :say wscfetch: today's entry is in %old%
) else if %rc% equ 3 (
  call :say wscfetch: today's entry could not be added to %old% - status 3, see its last line; its run reads the entries it has
  call :worse 1
) else if %rc% equ 2 (
  call :say wscfetch was called wrongly: fix this script - status 2
  set status=2
  goto end
) else if %rc% equ 9009 (
  call :say wscfetch not found: put the programs' folder on PATH
  set status=2
  goto end
) else (
  call :say wscfetch ended with status %rc%; the run of %last% reads the entries %old% has
  call :worse 1
)
call :say quellix --strict --quiet --report morning-%last%.html %old%
quellix --strict --quiet --report "morning-%last%.html" "%old%"
set rc=%errorlevel%
if exist "morning-%last%.html" call :say the page of %last%: %CD%\morning-%last%.html
if %rc% equ 0 goto old_complete
if %rc% equ 4 (
  if defined again (
    call :say %last% is not complete yet: its verdict line names the stations and hours missing; %old% runs again with tomorrow's download - status 4
  ) else (
    call :say %last% is not complete: its verdict line names the stations and hours missing; a week of %year% is over, so this was its last run - status 4
  )
  call :worse 1
) else if %rc% equ 1 (
  call :say quellix: the run of %last% stopped; its products are those of its last good run: it runs again tomorrow - status 1
  call :worse 1
) else if %rc% equ 3 (
  call :say quellix: the run of %last% found no reading at all; products holding readings were kept: check the downloads - status 3
  call :worse 3
) else if %rc% equ 2 (
  call :say quellix was called wrongly: fix this script - status 2
  set status=2
  goto end
) else if %rc% equ 9009 (
  call :say quellix not found: put the programs' folder on PATH
  set status=2
  goto end
) else (
  call :say quellix ended with status %rc% in the run of %last%: it runs again tomorrow
  call :worse 1
)
goto chart
:old_complete
set line=%last% is complete: %old% is no longer run
call :say %line%
>"%old_done%" echo %now% forecast-day: %line%
if not exist "%old_done%" (
  call :say %old_done% could not be written: %old% runs again tomorrow
  call :worse 1
)

rem The chart of the last week: on 1 January that of last year's product, this year's has no row.
:chart
set chart=%config%
if defined new_years_day if exist "%old%" set chart=%old%
call :output_of "%chart%"
if not defined product (
  call :say %chart% has no :outputFile line: no chart today
  call :worse 1
  goto end
)
call :say tb0plot %product% --days 7 --units m
tb0plot "%product%" --days 7 --units m
set rc=%errorlevel%
if %rc% equ 0 (
  call :say tb0plot: chart written
) else if %rc% equ 2 (
  call :say tb0plot was called wrongly: fix this script - status 2
  set status=2
) else if %rc% equ 9009 (
  call :say tb0plot not found: put the programs' folder on PATH
  set status=2
) else (
  call :say tb0plot: no chart today - status %rc%, its lines say why
  call :worse 1
)
:end
if %status% equ 0 call :say status 0: all well
if %status% equ 1 call :say status 1: something to look at, see above
if %status% equ 2 call :say status 2: this script or its setup is wrong
if %status% equ 3 call :say status 3: a run without readings
exit /b %status%

:say
rem The date and time as yyyy-mm-dd hh:mm:ss whatever the regional settings,
rem from PowerShell; where there is none, as the regional settings write them.
set now=
for /f "delims=" %%t in ('powershell -NoProfile -NonInteractive -Command "Get-Date -Format 'yyyy-MM-dd HH:mm:ss'" 2^>nul') do set now=%%t
if not defined now set now=%date% %time%
echo %now% forecast-day: %*
exit /b 0

:worse
rem The day's status becomes the one given unless it is already worse.
if %1 gtr %status% set status=%1
exit /b 0

:output_of
rem Sets product to the dated product that the configuration's :outputFile line names.
set product=
for /f "usebackq tokens=1,*" %%a in ("%~1") do if "%%a"==":outputFile" if not defined product set product=%%b
exit /b 0

:today
rem Sets year, month and day, without leading zeros, from the local clock whatever the
rem regional settings: from PowerShell; where there is none, from the numbers of the date
rem in the order the regional settings write them (iDate: 0 month first, 1 day first,
rem 2 year first).
set year=
set month=
set day=
for /f "tokens=1-3" %%a in ('powershell -NoProfile -NonInteractive -Command "Get-Date -Format 'yyyy MM dd'" 2^>nul') do (
  set year=%%a
  set month=%%b
  set day=%%c
)
if defined day goto today_digits
set order=0
for /f "tokens=3" %%o in ('reg query "HKCU\Control Panel\International" /v iDate 2^>nul ^| find "iDate"') do set order=%%o
set n1=
set n2=
set n3=
set words=%date:/= %
set words=%words:-= %
set words=%words:.= %
for %%w in (%words%) do call :today_number %%w
if "%order%"=="1" (
  set day=%n1%
  set month=%n2%
  set year=%n3%
) else if "%order%"=="2" (
  set year=%n1%
  set month=%n2%
  set day=%n3%
) else (
  set month=%n1%
  set day=%n2%
  set year=%n3%
)
:today_digits
if not defined day set year=
if not defined year exit /b 0
if "%month:~0,1%"=="0" set month=%month:~1%
if "%day:~0,1%"=="0" set day=%day:~1%
if %year% lss 100 set /a year=year+2000
exit /b 0

:today_number
rem Keeps the first three numbers among the words of the date: the words that begin
rem with a digit, not the day's name.
set word=%1
set word=%word:~0,1%
if "%word%" lss "0" exit /b 0
if "%word%" gtr "9" exit /b 0
if not defined n1 (
  set n1=%1
) else if not defined n2 (
  set n2=%1
) else if not defined n3 (
  set n3=%1
)
exit /b 0
