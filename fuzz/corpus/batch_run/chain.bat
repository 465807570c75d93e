SET NAME=Bob
SET PROMPT=[%NAME%]$g
IF EXIST X GOTO skip
FOR %%a IN (y z) DO PROMPT %%a$g
:skip
CALL B 1 2
--
PROMPT %1$g
+C:\X
