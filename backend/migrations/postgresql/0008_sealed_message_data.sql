-- A message's data (the chart an assistant read, the answer's provider) is kept sealed like its text; rows
-- written before keep their plain "data".
ALTER TABLE "messages" ADD COLUMN "data_enc" TEXT COLLATE "C";
